// Ctrl+C and the other ways a command is asked to end while it plays: on
// Linux the signals SIGINT, SIGTERM and SIGHUP (posix/); on Windows Ctrl+C,
// Ctrl+Break and the console's closing, the user's logging off or the
// system's shutting down (win32/), reported as SIGINT, SIGTERM and SIGHUP.
#pragma once

#include <memory>

namespace ToneGenCli {

// Made before the component (so that on Linux the sound layer's threads
// inherit the blocked signals). From the first request on, the sound is kept
// stopped: a play to the end returns early (also one that was only about to
// start), and the command ends in order, destroying the component, which
// puts the device volume back. One instance at a time.
class TInterruption {
public:
    TInterruption();
    // A request that comes now is not lost: on Linux the signals stay
    // blocked and pending; on Windows the system's default (ending the
    // process) applies again.
    ~TInterruption();
    TInterruption(const TInterruption&) = delete;
    TInterruption& operator=(const TInterruption&) = delete;

    // The signal number of the request received (SIGINT 2, SIGTERM 15,
    // SIGHUP 1), or 0; the command ends with 128 and this.
    int Signal() const;
    // Waits for a request: the end of a looped play.
    void Wait() const;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace ToneGenCli
