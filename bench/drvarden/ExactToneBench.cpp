// The phase of a program of one's own over a whole day, two ways:
//
//   exact        the oscillator of ExactTone.h (whole-number phases, exact
//                differences frame by frame), as the command renders it;
//   long double  a phase accumulated in 80-bit long double, the frequency
//                of each frame's middle added to it frame by frame, wrapped
//                to [0, 1).
//
// Each runs over a 24-hour step and a 24-hour sweep, the longest a program
// file allows, and is compared with the exact phase (computed in 128-bit
// integers) every 2^27 frames and at the end: the largest difference in
// periods is printed, with the rendering speed. The target: below a
// thousandth of a period.
//
// Usage: bench_exact_tone
#include "ExactTone.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace ExactTone;
using TClock = std::chrono::steady_clock;

// The exact phase of frame n of a segment from phase 0, in periods [0, 1).
long double ExactPhase(const TSegment& S, std::uint64_t N) {
    using u128 = unsigned __int128;
    const u128 Modulus = u128{PhaseUnits} * S.Frames;
    // 2 * N * From * n + (To - From) * n^2, To >= From or not.
    u128 Numerator = 2 * u128{S.Frames} * S.FromMilliHz * N;
    const u128 Square = u128{N} * N;
    if (S.ToMilliHz >= S.FromMilliHz)
        Numerator += Square * (S.ToMilliHz - S.FromMilliHz);
    else
        Numerator -= Square * (S.FromMilliHz - S.ToMilliHz);
    return static_cast<long double>(Numerator % Modulus) / static_cast<long double>(Modulus);
}

// The distance between two phases, around the period.
long double Distance(long double A, long double B) {
    const long double D = std::fabs(A - B);
    return std::min(D, 1 - D);
}

void Run(const char* Name, const TSegment& S) {
    constexpr std::uint32_t Chunk = 1u << 16;
    constexpr std::uint64_t Every = 1ull << 27;
    std::vector<std::int16_t> Out(2 * Chunk);

    TOscillator Osc;
    Osc.Begin(S, 0);
    long double Worst = 0;
    const auto Start = TClock::now();
    for (std::uint64_t Done = 0; Done < S.Frames;) {
        const auto Count =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(Chunk, S.Frames - Done));
        Osc.Render(Out.data(), Count, TWaveform::Sine);
        Done += Count;
        if (Done % Every == 0 || Done == S.Frames)
            Worst = std::max(Worst, Distance(Osc.Phase(), ExactPhase(S, Done)));
    }
    const double Took = std::chrono::duration<double>(TClock::now() - Start).count();

    long double Phase = 0, WorstLong = 0;
    const long double From = S.FromMilliHz / 1000.0L, To = S.ToMilliHz / 1000.0L;
    const long double Frames = static_cast<long double>(S.Frames);
    const auto StartLong = TClock::now();
    for (std::uint64_t N = 0; N < S.Frames;) {
        // The frequency at the frame's middle times the frame's length is
        // exactly what a linear sweep moves the phase by in that frame.
        Phase += (From + (To - From) * (N + 0.5L) / Frames) / FrameRate;
        if (Phase >= 1)
            Phase -= std::floor(Phase);
        ++N;
        if (N % Every == 0 || N == S.Frames)
            WorstLong = std::max(WorstLong, Distance(Phase, ExactPhase(S, N)));
    }
    const double TookLong = std::chrono::duration<double>(TClock::now() - StartLong).count();

    std::printf("%-34s exact: %.3Le periods, %6.0f M frames/s; long double: %.3Le periods, "
                "%6.0f M frames/s (phase only)\n",
                Name, Worst, S.Frames / Took / 1e6, WorstLong, S.Frames / TookLong / 1e6);
}

} // namespace

int main() {
    std::printf("24 hours = %llu frames; largest phase error against the exact phase\n",
                static_cast<unsigned long long>(MaxFrames));
    Run("727.5 Hz for 24 h", {727500, 727500, MaxFrames});
    Run("sweep 0.01 Hz .. 20000 Hz over 24 h", {10, 20000000, MaxFrames});
    Run("2.008 Hz for 24 h", {2008, 2008, MaxFrames});
    return 0;
}
