// The exact oscillator against a reference computed per frame in long
// double from the frequency and the sweep's integral.
#include "ExactTone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ExactTone;

constexpr long double TwoPi = 6.283185307179586477L;

// The phase of frame n of a segment started at Start, in periods, [0, 1).
long double ReferencePhase(const TSegment& S, std::uint64_t Start, std::uint64_t N) {
    const long double From = S.FromMilliHz / 1000.0L, To = S.ToMilliHz / 1000.0L;
    const long double Frames = static_cast<long double>(S.Frames), n = static_cast<long double>(N);
    const long double Cycles = (From * n + (To - From) * n * n / (2 * Frames)) / FrameRate +
                               Start / (long double)PhaseUnits;
    return Cycles - std::floor(Cycles);
}

struct TSegmentRow {
    const char* Name;
    TSegment Segment;
    std::uint64_t Start;
};

const TSegmentRow Rows[] = {
    {"Step727_5Hz", {727500, 727500, 3 * 44100}, 0},
    {"SweepUp20To30Hz", {20000, 30000, 5 * 44100}, 12345678},
    {"SweepDownFromTheHighestToTheLowest", {20000000, 10, 44100}, PhaseUnits - 1},
    {"TheLowest", {10, 10, 4 * 44100}, PhaseUnits / 2},
    {"TheHighestWithDecimals", {19999999, 19999999, 44100}, 7},
    {"ShortSweep", {440000, 880000, 45}, 0},
    // A day's sweeps, of which the first seconds are rendered: the largest
    // numbers the oscillator works with.
    {"ADaysSweepUpFromTheLastUnit", {10, 20000000, MaxFrames}, PhaseUnits - 1},
    {"ADaysSweepDown", {20000000, 10, MaxFrames}, 3},
};

class SegmentTest : public testing::TestWithParam<TSegmentRow> {};

TEST_P(SegmentTest, MatchesTheReferenceAndEndsWherePhaseAfterSays) {
    const TSegmentRow& R = GetParam();
    for (const TWaveform Wave : {TWaveform::Sine, TWaveform::Square}) {
        TOscillator Osc;
        Osc.Begin(R.Segment, R.Start);
        const std::uint64_t Rendered = std::min<std::uint64_t>(R.Segment.Frames, 5 * 44100);
        std::vector<std::int16_t> Out(2 * Rendered);
        // In uneven pieces, as a sound output asks for them.
        for (std::uint64_t Done = 0; Done < Rendered;) {
            const auto Count =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(Rendered - Done, 1013));
            Osc.Render(Out.data() + 2 * Done, Count, Wave);
            Done += Count;
        }
        std::uint64_t Off = 0;
        for (std::uint64_t N = 0; N < Rendered; ++N) {
            const long double P = ReferencePhase(R.Segment, R.Start, N);
            const std::int16_t L = Out[2 * N], Right = Out[2 * N + 1];
            if (Wave == TWaveform::Sine) {
                const long double Want = std::nearbyint(sinl(TwoPi * P) * SinePeak);
                if (std::fabs(L - Want) > 1 || std::fabs(Right + Want) > 1)
                    ++Off;
            } else {
                // Away from the edges the level is the half period's.
                const long double Edge = std::min({P, std::fabs(P - 0.5L), 1 - P});
                if (Edge > 1e-9L && (L != (P < 0.5L ? SquareLevel : -SquareLevel) || Right != -L))
                    ++Off;
            }
        }
        EXPECT_EQ(Off, 0u) << (Wave == TWaveform::Sine ? "sine" : "square");
        // The next frame's phase is where the next segment starts.
        if (Rendered == R.Segment.Frames) {
            EXPECT_NEAR(Osc.Phase(),
                        static_cast<double>(PhaseAfter(R.Segment, R.Start)) / PhaseUnits, 1e-15);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ExactTone, SegmentTest, testing::ValuesIn(Rows),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Across segments: each starts exactly where the one before ended, so the
// sine runs on with no jump, however long the segments were.
TEST(ExactTone, PhaseAfterAddsUpExactlyOverSegmentsOfADay) {
    const TSegment Day{727500, 727500, MaxFrames};
    // 24 hours at 727.5 Hz is 62856000 whole periods: back at the start.
    EXPECT_EQ(PhaseAfter(Day, 1234), 1234u);
    // A day's sweep from 0.01 Hz to 20000 Hz: (0.01 + 20000) / 2 Hz on average
    // over 86400 s is 864000432 periods: back at the start too.
    EXPECT_EQ(PhaseAfter({10, 20000000, MaxFrames}, 99), 99u);
    // 1 s at 0.01 Hz: a hundredth of a period.
    EXPECT_EQ(PhaseAfter({10, 10, 44100}, 0), PhaseUnits / 100);
}

} // namespace
