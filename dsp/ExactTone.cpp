#include "ExactTone.h"

#include <algorithm>
#include <cmath>

namespace ExactTone {

namespace {

// One period of the sine at SinePeak, with the first entry again at the end
// for the interpolation of the last interval. Built before main() runs, by
// this unit's initialisation: nothing may render during another unit's.
constexpr int SineEntries = 4096;
double SineTable[SineEntries + 1];

struct TSineTable {
    TSineTable() {
        constexpr long double TwoPi = 6.283185307179586477L;
        for (int I = 0; I <= SineEntries; ++I)
            SineTable[I] = static_cast<double>(
                sinl(TwoPi * static_cast<long double>(I % SineEntries) / SineEntries) * SinePeak);
    }
} const BuildSineTable;

// A + B modulo M, for A and B below M (M below 2^63).
inline std::uint64_t AddModulo(std::uint64_t A, std::uint64_t B, std::uint64_t M) {
    const std::uint64_t Sum = A + B;
    return Sum >= M ? Sum - M : Sum;
}

} // namespace

std::int16_t SineLevel(double Phase) {
    // A phase just below 1 may come out as 1 once scaled: the last
    // interval's end, level 0.
    const double X = Phase * SineEntries;
    const int I = std::min(static_cast<int>(X), SineEntries - 1);
    const double Fraction = X - I;
    const double Level = SineTable[I] + (SineTable[I + 1] - SineTable[I]) * Fraction;
    return static_cast<std::int16_t>(std::lrint(Level));
}

std::uint64_t PhaseAfter(const TSegment& Segment, std::uint64_t Start) {
    const std::uint64_t Moved =
        Segment.Frames * (std::uint64_t{Segment.FromMilliHz} + Segment.ToMilliHz) % PhaseUnits;
    return AddModulo(Start % PhaseUnits, Moved, PhaseUnits);
}

void TOscillator::Begin(const TSegment& Segment, std::uint64_t Start) {
    const std::uint64_t N = Segment.Frames;
    const std::uint64_t From = Segment.FromMilliHz;
    const std::uint64_t To = Segment.ToMilliHz;
    FModulus = PhaseUnits * N;
    FScale = 1.0 / static_cast<double>(FModulus);
    FPhase = (Start % PhaseUnits) * N;
    // The difference between the phases of frames n + 1 and n is
    // 2 * N * From + (To - From) * (2 * n + 1); it changes by 2 * (To - From)
    // each frame, a change smaller than the modulus either way.
    const std::uint64_t Twice = 2 * (To > From ? To - From : From - To);
    FStepChange = To >= From ? Twice : FModulus - Twice;
    const std::uint64_t Base = 2 * N * From % FModulus;
    FStep = To >= From ? AddModulo(Base, (To - From) % FModulus, FModulus)
                       : AddModulo(Base, FModulus - (From - To) % FModulus, FModulus);
}

void TOscillator::Render(std::int16_t* Out, std::uint32_t Count, TWaveform Waveform) {
    std::uint64_t Phase = FPhase, Step = FStep;
    const std::uint64_t Modulus = FModulus, Change = FStepChange;
    const double Scale = FScale;
    // The right channel is half a period ahead: the left one's level negated,
    // for both waves.
    if (Waveform == TWaveform::Sine) {
        for (std::uint32_t I = 0; I < Count; ++I) {
            const std::int16_t Level = SineLevel(static_cast<double>(Phase) * Scale);
            Out[2 * I] = Level;
            Out[2 * I + 1] = static_cast<std::int16_t>(-Level);
            Phase = AddModulo(Phase, Step, Modulus);
            Step = AddModulo(Step, Change, Modulus);
        }
    } else {
        // The first half of a period: Phase below Modulus / 2, exactly.
        for (std::uint32_t I = 0; I < Count; ++I) {
            const std::int16_t Level = 2 * Phase < Modulus ? SquareLevel : -SquareLevel;
            Out[2 * I] = Level;
            Out[2 * I + 1] = static_cast<std::int16_t>(-Level);
            Phase = AddModulo(Phase, Step, Modulus);
            Step = AddModulo(Step, Change, Modulus);
        }
    }
    FPhase = Phase;
    FStep = Step;
}

double TOscillator::Phase() const {
    return static_cast<double>(FPhase) * FScale;
}

} // namespace ExactTone
