#include "Interruption.h"

#include "MMSystem.h"

#include <ctime>

namespace ToneGenCli {

TInterruption::TInterruption() {
    sigemptyset(&FSignals);
    sigaddset(&FSignals, SIGINT);
    sigaddset(&FSignals, SIGTERM);
    sigaddset(&FSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &FSignals, nullptr);
    FWaiter = std::thread([this] {
        const timespec Tick{0, 50 * 1000 * 1000};
        while (!FDone) {
            if (FSignal == 0) {
                const int Signal = sigtimedwait(&FSignals, nullptr, &Tick);
                if (Signal <= 0)
                    continue;
                FSignal = Signal;
            } else {
                nanosleep(&Tick, nullptr);
            }
            PlaySoundA(nullptr, nullptr, 0);
        }
    });
}

TInterruption::~TInterruption() {
    FDone = true;
    FWaiter.join();
}

void TInterruption::Wait() const {
    // FIXME: a looped play waits by polling every 20 ms; the waiter thread
    // could hand the signal over through a condition variable instead.
    const timespec Tick{0, 20 * 1000 * 1000};
    while (FSignal == 0)
        nanosleep(&Tick, nullptr);
}

} // namespace ToneGenCli
