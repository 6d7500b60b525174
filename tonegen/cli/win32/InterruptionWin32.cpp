// The console's control events. Windows calls the handler on a thread of its
// own for each event; the handler keeps the sound stopped until the command
// has ended in order, and only then returns. For the console's closing, the
// user's logging off and the system's shutting down the process ends when
// the handler returns (Windows allows it 5 seconds for a closing console), so
// the device volume is back by then.
#include "Interruption.h"
#include "SoundStop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <windows.h>

namespace ToneGenCli {

namespace {

// The POSIX numbers the exit status is made of.
constexpr int Interrupt = 2;  // Ctrl+C, as SIGINT
constexpr int Terminate = 15; // Ctrl+Break, as SIGTERM
constexpr int HangUp = 1;     // the console went away, as SIGHUP

// One instance at a time; the state outlives it, as a handler may still run.
std::mutex Lock;
std::condition_variable Changed;
std::atomic<int> Received{0};
bool Armed = false;

BOOL WINAPI OnControlEvent(DWORD Event) {
    const int Number = Event == CTRL_C_EVENT       ? Interrupt
                       : Event == CTRL_BREAK_EVENT ? Terminate
                                                   : HangUp;
    std::unique_lock Guard(Lock);
    if (!Armed)
        return FALSE;
    int None = 0;
    Received.compare_exchange_strong(None, Number);
    Changed.notify_all();
    // A play about to start is stopped too: the sound is stopped again
    // until the command has ended.
    const bool Ends = Number == HangUp;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
    while (Armed && (!Ends || std::chrono::steady_clock::now() < Deadline)) {
        Guard.unlock();
        StopSound();
        Guard.lock();
        Changed.wait_for(Guard, std::chrono::milliseconds(50));
    }
    return TRUE;
}

} // namespace

struct TInterruption::TState {};

TInterruption::TInterruption() : FState(std::make_unique<TState>()) {
    {
        std::lock_guard Guard(Lock);
        Received = 0;
        Armed = true;
    }
    SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

TInterruption::~TInterruption() {
    {
        std::lock_guard Guard(Lock);
        Armed = false;
    }
    Changed.notify_all();
    SetConsoleCtrlHandler(OnControlEvent, FALSE);
}

int TInterruption::Signal() const {
    return Received;
}

void TInterruption::Wait() const {
    std::unique_lock Guard(Lock);
    Changed.wait(Guard, [] { return Received != 0; });
}

} // namespace ToneGenCli
