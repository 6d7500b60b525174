// What the two layers on SDL audio (the sound library in sdlsound/ and the
// system sound player in mmsystem/sdl/) do alike: open and close an output,
// ask the sound server to hold enough of it that a late audio thread does
// not leave the sink dry, and tell the server who plays.
//
// The latency. SDL asks PulseAudio (and PipeWire's PulseAudio service) to
// hold no more than one device buffer, so an output lives on a few tens of
// milliseconds while its audio thread waits to be scheduled; a busy or
// virtual machine may leave it waiting for more than 100 ms, and the sink
// then runs dry several times a second. The PulseAudio client library takes
// the latency it asks the server for from the environment variable
// PULSE_LATENCY_MSEC. This library sets it to RequestedPulseLatencyMs while
// the process starts, before main and so before any thread exists (glibc's
// setenv is not safe against another thread's getenv), unless the user has
// set it; it is never changed again. PulseAudio then holds most of that
// latency in the stream's buffer; PipeWire gives about half of it to its
// graph and holds the rest. Closing a device drops what the server holds, so
// a stop is not delayed by it.
//
// Who plays. A server lists each stream under its program's name and icon,
// and applies its policies by the stream's media role: "production", as
// audio tools are, not SDL's default "game", and not "music", which a
// desktop's sound server pauses or turns down while a call or a
// notification sounds. SetIdentity names the program; it must be called at
// the start of main, before any thread is started.
#pragma once

#include <SDL.h>

namespace SdlAudio {

// The latency asked for, in milliseconds, where the user has set none.
inline constexpr unsigned long RequestedPulseLatencyMs = 400;

// The program's name as the server shows it, and the name of its icon in the
// desktop's icon theme.
void SetIdentity(const char* ApplicationName, const char* IconName);

// Opens the default output of SDL's audio driver with Want, allowing no
// changes (SDL converts to whatever the device needs), and holds a reference
// on SDL's audio subsystem for it. 0 when there is no output; nothing is left
// open then.
SDL_AudioDeviceID OpenOutput(const SDL_AudioSpec& Want, SDL_AudioSpec* Have);
// Closes an output opened by OpenOutput and releases its reference. Once it
// returns, the output's callback is not running and is never called again.
void CloseOutput(SDL_AudioDeviceID Device);

// What the server holds of an output open on SDL's current driver, in
// milliseconds: the latency asked for, read as the PulseAudio client library
// reads it (a whole positive number; anything else is passed over), at most
// MaxMs; 0 on drivers other than PulseAudio.
unsigned long HeldByServerMs(unsigned long MaxMs);

} // namespace SdlAudio
