// What the two layers on SDL audio (the sound library in sdlsound/ and the
// system sound player in mmsystem/sdl/) do alike: ask the PulseAudio server
// to hold enough of their output that a late audio thread does not leave the
// sink dry.
//
// SDL asks PulseAudio (and PipeWire's PulseAudio service) to hold no more
// than one device buffer, so an output lives on a few tens of milliseconds
// while its audio thread waits to be scheduled; a busy or virtual machine may
// leave it waiting for more than 100 ms, and the sink then runs dry several
// times a second. The PulseAudio client library takes the latency it asks the
// server for from the environment variable PULSE_LATENCY_MSEC, which makes
// the server hold that much and SDL top it up a device buffer at a time. The
// variable is set while an output is open (the stream reads it as it opens),
// only where the user has not set it, and removed again once the output is
// closed and SDL's threads for it have ended, so that the environment changes
// while none of them reads it. Other outputs of SDL do not read it. Closing
// a device drops what the server holds, so a stop is not delayed by it.
#pragma once

namespace SdlAudio {

// The latency asked for, in milliseconds, where the user has set none.
inline constexpr unsigned long RequestedPulseLatencyMs = 400;

// One output's request. Make it before SDL's audio subsystem is initialised
// for the output, withdraw it once the output is closed and the subsystem
// released.
class TPulseLatencyRequest {
public:
    // Sets the variable to RequestedPulseLatencyMs, unless it is set already
    // (by the user, or by another output that is open).
    void Make();
    // Removes the variable again if Make set it.
    void Withdraw();

private:
    bool FMade = false;
};

// What the server holds of an output open on SDL's current driver, in
// milliseconds: the variable read as the PulseAudio client library reads it
// (a whole positive number; anything else is passed over), at most MaxMs; 0
// on other drivers.
unsigned long HeldByServerMs(unsigned long MaxMs);

} // namespace SdlAudio
