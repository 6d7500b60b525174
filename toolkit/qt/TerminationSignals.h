// Ends the application in order when the system asks the process to end:
// on Linux the signals SIGINT, SIGTERM and SIGHUP (its terminal went away;
// posix/), on Windows the session's ending, when the user logs off or the
// system shuts down (win32/).
//
// On Linux the signal handler only writes a byte into a pipe; the main
// thread reads it from its message loop and calls Application->Terminate(),
// so every loop ends, the running handlers finish and the windows are
// destroyed as after the user's own exit, instead of the process dying
// inside a callback. On Windows the message that the session ends does the
// same from the message loop. One instance at a time; it puts the previous
// handling back when it goes. Make it once the application exists; it may
// outlive the application, and then absorbs the requests that arrive while
// the rest of the program is taken down.
#pragma once

#include <memory>

class TTerminationSignals {
public:
    TTerminationSignals();
    ~TTerminationSignals();

    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};
