// Ctrl+C, SIGTERM and SIGHUP while the tonegen command plays.
#pragma once

#include <atomic>
#include <csignal>
#include <thread>

namespace ToneGenCli {

// Made before the component, so that the sound layer's threads inherit the
// blocked signals. The three signals are blocked in every thread and taken by
// a thread of its own, which from then on keeps the sound stopped: a play to
// the end returns early (also one that was only about to start), and the
// command ends in order, destroying the component, which puts the device
// volume back.
class TInterruption {
public:
    TInterruption();
    // The signals stay blocked: one that comes now stays pending, and the
    // command ends with its status soon after.
    ~TInterruption();
    TInterruption(const TInterruption&) = delete;
    TInterruption& operator=(const TInterruption&) = delete;

    // The signal received, or 0.
    int Signal() const { return FSignal; }
    // Waits for a signal: the end of a looped play.
    void Wait() const;

private:
    sigset_t FSignals{};
    std::atomic<bool> FDone{false};
    std::atomic<int> FSignal{0};
    std::thread FWaiter;
};

} // namespace ToneGenCli
