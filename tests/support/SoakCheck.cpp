#include "SoakCheck.h"

#include "DDFS.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace Soak {

namespace {

// One frame's advance of both channels, by the oscillator bank's own rule.
TPhase Advance(TPhase Phase, std::uint32_t Step) {
    return {DDFS::NextPhase(Phase.Left, Step), DDFS::NextPhase(Phase.Right, Step)};
}

// Frames of the segment, from the first on, that equal the oscillator's
// output from Phase on (a quick search; the result is checked again below).
std::size_t QuickMatch(std::span<const std::int16_t> Recording, TSegment Segment,
                       const std::int16_t* Table, TPhase Phase, std::uint32_t Step) {
    const std::int16_t* Frame = Recording.data() + 2 * Segment.First;
    for (std::size_t K = 0; K < Segment.Frames; ++K, Frame += 2) {
        if (Frame[0] != Table[Phase.Left] || Frame[1] != Table[Phase.Right])
            return K;
        Phase = Advance(Phase, Step);
    }
    return Segment.Frames;
}

// The oscillator bank's own routine, frame by frame on two channels the
// program does not use, from Phase on. Returns the frames that match and
// leaves in Phase the accumulators after them.
std::size_t BankMatch(std::span<const std::int16_t> Recording, TSegment Segment,
                      const std::int16_t* Table, long double Frequency, TPhase& Phase) {
    constexpr std::uint8_t Left = 3, Right = 11;
    const std::uint32_t SavedLeft = DDFS::PhaseAccumulators[Left];
    const std::uint32_t SavedRight = DDFS::PhaseAccumulators[Right];
    DDFS::PhaseAccumulators[Left] = Phase.Left;
    DDFS::PhaseAccumulators[Right] = Phase.Right;
    const std::int16_t* Frame = Recording.data() + 2 * Segment.First;
    std::size_t K = 0;
    for (; K < Segment.Frames; ++K, Frame += 2) {
        const TPhase Current{DDFS::PhaseAccumulators[Left], DDFS::PhaseAccumulators[Right]};
        if (Frame[0] != Table[Current.Left] || Frame[1] != Table[Current.Right])
            break;
        DDFS::AdvancePhase(Left, Frequency);
        DDFS::AdvancePhase(Right, Frequency);
    }
    Phase = {DDFS::PhaseAccumulators[Left], DDFS::PhaseAccumulators[Right]};
    DDFS::PhaseAccumulators[Left] = SavedLeft;
    DDFS::PhaseAccumulators[Right] = SavedRight;
    return K;
}

double Dbfs(double SumOfSquares, std::size_t Count) {
    if (Count == 0 || SumOfSquares <= 0.0)
        return -120.0;
    return std::max(-120.0, 20.0 * std::log10(std::sqrt(SumOfSquares / double(Count)) / 32768.0));
}

} // namespace

std::vector<TSegment> SoundingSegments(std::span<const std::int16_t> Recording,
                                       std::size_t MinGap) {
    std::vector<TSegment> Segments;
    const std::size_t Frames = Recording.size() / 2;
    std::size_t K = 0;
    while (K < Frames) {
        while (K < Frames && Recording[2 * K] == 0 && Recording[2 * K + 1] == 0)
            ++K;
        if (K == Frames)
            break;
        // Sound from K on, up to a silence of MinGap frames or the end.
        const std::size_t First = K;
        std::size_t LastSounding = K, Silent = 0;
        for (; K < Frames && Silent < MinGap; ++K) {
            if (Recording[2 * K] == 0 && Recording[2 * K + 1] == 0) {
                ++Silent;
            } else {
                Silent = 0;
                LastSounding = K;
            }
        }
        Segments.push_back({First, LastSounding + 1 - First});
        K = LastSounding + 1;
    }
    return Segments;
}

TStepResult CheckStep(std::span<const std::int16_t> Recording, TSegment Segment,
                      const TStepPlan& Plan, std::size_t MaxUnheard, std::size_t MaxUnplayed) {
    TStepResult Result;
    const std::uint32_t Step = DDFS::RoundedPhaseStep(Plan.Frequency);
    Result.ExpectedHz = double(Step) * FramesPerSecond / double(DDFS::TableModulus);
    const std::int16_t* Table = DDFS::TableOf(Plan.Waveform);
    std::ostringstream Problem;

    // Level and frequency as measured on the recording alone.
    const std::int16_t* Frame = Recording.data() + 2 * Segment.First;
    double Squares = 0.0;
    std::size_t Rises = 0, FirstRise = 0, LastRise = 0;
    for (std::size_t K = 0; K < Segment.Frames; ++K) {
        Squares += double(Frame[2 * K]) * double(Frame[2 * K]);
        if (K > 0 && Frame[2 * K - 2] < 0 && Frame[2 * K] >= 0) {
            if (Rises++ == 0)
                FirstRise = K;
            LastRise = K;
        }
    }
    Result.LevelDbfs = Dbfs(Squares, Segment.Frames);
    if (Rises >= 2)
        Result.MeasuredHz = double(Rises - 1) * FramesPerSecond / double(LastRise - FirstRise);

    if (Table == nullptr) {
        Result.Problem = "no such waveform";
        return Result;
    }

    // The first recorded frame is the oscillator's output some frames after
    // the step's start state: the fewest such frames from which the whole
    // recording matches.
    TPhase Start = Plan.Before;
    std::size_t Best = 0, BestUnheard = 0;
    bool Found = false;
    for (std::size_t Unheard = 0; Unheard <= MaxUnheard; ++Unheard) {
        const std::size_t Matched = QuickMatch(Recording, Segment, Table, Start, Step);
        if (Matched > Best) {
            Best = Matched;
            BestUnheard = Unheard;
        }
        if (Matched == Segment.Frames) {
            Found = true;
            BestUnheard = Unheard;
            break;
        }
        Start = Advance(Start, Step);
    }
    Result.UnheardAtStart = BestUnheard;
    if (!Found) {
        Result.MatchedFrames = Best;
        Problem << "frame " << Best << " of " << Segment.Frames
                << " differs from the oscillator's output (the longest match, " << BestUnheard
                << " frames after the step's start state)";
        Result.Problem = Problem.str();
        return Result;
    }

    // Again with the oscillator bank's own routine.
    TPhase End = Start;
    Result.MatchedFrames = BankMatch(Recording, Segment, Table, Plan.Frequency, End);
    if (Result.MatchedFrames != Segment.Frames) {
        Problem << "frame " << Result.MatchedFrames << " differs from the oscillator bank";
        Result.Problem = Problem.str();
        return Result;
    }

    // The frames rendered after the recording end where the step's stream
    // left the accumulators.
    for (std::size_t Unplayed = 0; Unplayed <= MaxUnplayed; ++Unplayed) {
        if (End == Plan.After) {
            Result.UnplayedAtEnd = Unplayed;
            Result.Exact = true;
            return Result;
        }
        End = Advance(End, Step);
    }
    Problem << "the accumulators after the step (" << Plan.After.Left << ", " << Plan.After.Right
            << ") are not within " << MaxUnplayed << " frames of the recording's end";
    Result.Problem = Problem.str();
    return Result;
}

std::vector<double> LevelsPerWindow(std::span<const std::int16_t> Recording,
                                    std::size_t WindowFrames) {
    std::vector<double> Levels;
    const std::size_t Frames = Recording.size() / 2;
    for (std::size_t First = 0; First < Frames; First += WindowFrames) {
        const std::size_t End = std::min(Frames, First + WindowFrames);
        double Squares = 0.0;
        for (std::size_t K = First; K < End; ++K)
            Squares += double(Recording[2 * K]) * double(Recording[2 * K]);
        Levels.push_back(Dbfs(Squares, End - First));
    }
    return Levels;
}

} // namespace Soak
