// Measures how long the machine stopped this process while a test ran: a
// thread asks for 2 ms sleeps and keeps the longest time one took beyond
// that. The virtual machines the tests run on stop every thread (realtime
// ones too) for tens of milliseconds every minute or two; a sound server's
// graph that misses its cycle meanwhile drops or repeats that much of a
// stream, which no client can prevent. A sound test that counts frames
// widens its margin by what was measured, and names it when it fails.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace TestSupport {

class TStallWatch {
public:
    TStallWatch()
        : FThread([this] {
              using TClock = std::chrono::steady_clock;
              constexpr auto Nap = std::chrono::milliseconds(2);
              while (!FStop) {
                  const auto Before = TClock::now();
                  std::this_thread::sleep_for(Nap);
                  const auto Over = std::chrono::duration_cast<std::chrono::microseconds>(
                                        TClock::now() - Before - Nap)
                                        .count();
                  FLongestUs = std::max<long long>(FLongestUs, Over);
              }
          }) {}
    ~TStallWatch() {
        FStop = true;
        FThread.join();
    }
    TStallWatch(const TStallWatch&) = delete;
    TStallWatch& operator=(const TStallWatch&) = delete;

    // The longest stop seen so far, in milliseconds.
    long long LongestMs() const { return FLongestUs / 1000; }
    // As frames at Rate.
    long long LongestFrames(long long Rate) const { return FLongestUs * Rate / 1000000; }

private:
    std::atomic<bool> FStop{false};
    std::atomic<long long> FLongestUs{0};
    std::thread FThread;
};

} // namespace TestSupport
