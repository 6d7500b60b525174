// The signals are blocked in every thread and taken by a thread of its own,
// which from then on keeps the sound stopped.
#include "Interruption.h"
#include "SoundStop.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <thread>

namespace ToneGenCli {

struct TInterruption::TState {
    sigset_t Signals{};
    std::atomic<bool> Done{false};
    std::atomic<int> Signal{0};
    std::thread Waiter;
};

TInterruption::TInterruption() : FState(std::make_unique<TState>()) {
    TState& State = *FState;
    sigemptyset(&State.Signals);
    sigaddset(&State.Signals, SIGINT);
    sigaddset(&State.Signals, SIGTERM);
    sigaddset(&State.Signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &State.Signals, nullptr);
    State.Waiter = std::thread([&State] {
        const timespec Tick{0, 50 * 1000 * 1000};
        while (!State.Done) {
            if (State.Signal == 0) {
                const int Signal = sigtimedwait(&State.Signals, nullptr, &Tick);
                if (Signal <= 0)
                    continue;
                State.Signal = Signal;
            } else {
                nanosleep(&Tick, nullptr);
            }
            StopSound();
        }
    });
}

TInterruption::~TInterruption() {
    FState->Done = true;
    FState->Waiter.join();
}

int TInterruption::Signal() const {
    return FState->Signal;
}

void TInterruption::Wait() const {
    // FIXME: a looped play waits by polling every 20 ms; the waiter thread
    // could hand the signal over through a condition variable instead.
    const timespec Tick{0, 20 * 1000 * 1000};
    while (FState->Signal == 0)
        nanosleep(&Tick, nullptr);
}

} // namespace ToneGenCli
