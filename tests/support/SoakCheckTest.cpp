// The soak run's checker must find what it is there to find: a dropped or a
// repeated frame inside a step, a step that did not continue the previous
// one's phase, and a step whose stream left the accumulators elsewhere.
#include "SoakCheck.h"

#include "DDFS.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using TFrames = std::vector<std::int16_t>;

// What the stream renderer makes of Frames frames from Phase on; Phase is
// left where the renderer would leave it.
TFrames Render(std::uint8_t Waveform, long double Frequency, Soak::TPhase& Phase,
               std::size_t Frames) {
    constexpr std::uint8_t Left = 4, Right = 12;
    DDFS::PhaseAccumulators[Left] = Phase.Left;
    DDFS::PhaseAccumulators[Right] = Phase.Right;
    const std::int16_t* Table = DDFS::TableOf(Waveform);
    TFrames Out;
    for (std::size_t K = 0; K < Frames; ++K) {
        Out.push_back(Table[DDFS::AdvancePhase(Left, Frequency)]);
        Out.push_back(Table[DDFS::AdvancePhase(Right, Frequency)]);
    }
    Phase = {DDFS::PhaseAccumulators[Left], DDFS::PhaseAccumulators[Right]};
    return Out;
}

void Silence(TFrames& Recording, std::size_t Frames) {
    Recording.insert(Recording.end(), 2 * Frames, 0);
}

enum class TFault { None, DroppedFrame, RepeatedFrame, PhaseRestarted, EndStateElsewhere };

struct TCase {
    const char* Name;
    TFault Fault;
    bool FirstExact, SecondExact;
};

class SoakCheck : public testing::TestWithParam<TCase> {};

// Two steps as the basic program makes them: a square at 2128 Hz whose first
// 37 frames the sink did not record and whose last 300 were never played,
// then a sine at 3713 Hz continuing from where the first left the phase.
TEST_P(SoakCheck, FindsWhatWentWrongWithAStep) {
    const TCase& Case = GetParam();
    DDFS::Initialise();
    const Soak::TPhase Start{DDFS::PhaseAccumulators[1], DDFS::PhaseAccumulators[9]};

    Soak::TPhase Phase = Start;
    TFrames Step1 = Render(DDFS::wfSquare, 2128.0L, Phase, 30000);
    const Soak::TPhase After1 = Phase;
    Step1.erase(Step1.begin(), Step1.begin() + 2 * 37);
    Step1.resize(Step1.size() - 2 * 300);
    if (Case.Fault == TFault::DroppedFrame)
        Step1.erase(Step1.begin() + 2 * 12345, Step1.begin() + 2 * 12346);

    // A restarted step begins again at the start state, which is not within
    // reach of where step 1 ended.
    Soak::TPhase Phase2 = Case.Fault == TFault::PhaseRestarted ? Start : After1;
    TFrames Step2 = Render(DDFS::wfSine, 3713.0L, Phase2, 20000);
    Soak::TPhase After2 = Phase2;
    if (Case.Fault == TFault::RepeatedFrame)
        Step2.insert(Step2.begin() + 2 * 5000, Step2.begin() + 2 * 4999, Step2.begin() + 2 * 5000);
    if (Case.Fault == TFault::EndStateElsewhere)
        After2.Left = (After2.Left + 1000) % DDFS::TableModulus;

    TFrames Recording;
    Silence(Recording, 1000);
    Recording.insert(Recording.end(), Step1.begin(), Step1.end());
    Silence(Recording, 2000);
    Recording.insert(Recording.end(), Step2.begin(), Step2.end());
    Silence(Recording, 500);

    const auto Segments = Soak::SoundingSegments(Recording, 441);
    ASSERT_EQ(Segments.size(), 2u);
    EXPECT_EQ(Segments[0].First, 1000u);
    EXPECT_EQ(Segments[0].Frames, Step1.size() / 2);

    const auto First =
        Soak::CheckStep(Recording, Segments[0], {2128.0L, DDFS::wfSquare, Start, After1});
    const auto Second =
        Soak::CheckStep(Recording, Segments[1], {3713.0L, DDFS::wfSine, After1, After2});
    EXPECT_EQ(First.Exact, Case.FirstExact) << First.Problem;
    EXPECT_EQ(Second.Exact, Case.SecondExact) << Second.Problem;
    EXPECT_EQ(First.Problem.empty(), Case.FirstExact);
    EXPECT_EQ(Second.Problem.empty(), Case.SecondExact);
    if (Case.FirstExact) {
        EXPECT_EQ(First.UnheardAtStart, 37u);
        EXPECT_EQ(First.UnplayedAtEnd, 300u);
        EXPECT_EQ(First.MatchedFrames, Segments[0].Frames);
    }
    if (Case.Fault == TFault::DroppedFrame) {
        EXPECT_EQ(First.MatchedFrames, 12345u);
        EXPECT_NE(First.Problem.find("frame 12345"), std::string::npos) << First.Problem;
    }
    if (Case.SecondExact) {
        EXPECT_EQ(Second.UnheardAtStart, 0u);
        EXPECT_EQ(Second.UnplayedAtEnd, 0u);
    }
    // The oscillator's tones, as the recording measures them (to within a
    // frame of the first and last crossing in half a second), and their
    // levels: the square wave's 26000 and a full-scale sine.
    EXPECT_NEAR(First.ExpectedHz, 2128.0 * 44100 / 44099, 1e-9);
    EXPECT_NEAR(First.MeasuredHz, First.ExpectedHz, 0.5);
    EXPECT_NEAR(Second.MeasuredHz, 3713.0 * 44100 / 44099, 0.5);
    EXPECT_NEAR(First.LevelDbfs, 20 * std::log10(26000.0 / 32768), 0.001);
    EXPECT_NEAR(Second.LevelDbfs, -3.01, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SoakCheck,
    testing::Values(TCase{"None", TFault::None, true, true},
                    TCase{"DroppedFrame", TFault::DroppedFrame, false, true},
                    TCase{"RepeatedFrame", TFault::RepeatedFrame, true, false},
                    TCase{"PhaseRestarted", TFault::PhaseRestarted, true, false},
                    TCase{"EndStateElsewhere", TFault::EndStateElsewhere, true, false}),
    [](const testing::TestParamInfo<TCase>& Info) { return std::string(Info.param.Name); });

TEST(SoakCheckLevels, SilenceAndFullScaleWindows) {
    TFrames Recording(2 * 100, 0);
    for (int K = 0; K < 100; ++K)
        Recording.insert(Recording.end(), {32767, -32767});
    const auto Levels = Soak::LevelsPerWindow(Recording, 100);
    ASSERT_EQ(Levels.size(), 2u);
    EXPECT_EQ(Levels[0], -120.0);
    EXPECT_NEAR(Levels[1], 0.0, 0.001);
}

} // namespace
