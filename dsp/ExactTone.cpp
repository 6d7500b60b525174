#include "ExactTone.h"

#include <algorithm>
#include <cmath>

namespace ExactTone {

namespace {

// sin(2 pi q) for |q| <= 1/4 is its Taylor series to the 11th power, off by
// less than 4e-8: a thousandth of a step of 16 bits at the sine's peak.
constexpr double TwoPi = 6.283185307179586;
constexpr double C1 = TwoPi;
constexpr double C3 = -C1 * TwoPi * TwoPi / 6;
constexpr double C5 = -C3 * TwoPi * TwoPi / 20;
constexpr double C7 = -C5 * TwoPi * TwoPi / 42;
constexpr double C9 = -C7 * TwoPi * TwoPi / 72;
constexpr double C11 = -C9 * TwoPi * TwoPi / 110;
// Added and taken away again, it rounds a double below 2^51 to a whole
// number, to nearest, ties to even: plain arithmetic, the same on every
// system, and no library call in the loop.
constexpr double Rounder = 6755399441055744.0;

// The level of a phase R, in periods, in [-1/2, 1/2].
inline std::int16_t SineOf(double R) {
    // sin(pi - a) = sin(a) folds R into [-1/4, 1/4].
    double Q = std::min(R, 0.5 - R);
    Q = std::max(Q, -0.5 - Q);
    const double Q2 = Q * Q;
    const double Sine = Q * (C1 + Q2 * (C3 + Q2 * (C5 + Q2 * (C7 + Q2 * (C9 + Q2 * C11)))));
    return static_cast<std::int16_t>(static_cast<int>((Sine * SinePeak + Rounder) - Rounder));
}

// A + B modulo M, for A and B below M (M below 2^63).
inline std::uint64_t AddModulo(std::uint64_t A, std::uint64_t B, std::uint64_t M) {
    const std::uint64_t Sum = A + B;
    return Sum >= M ? Sum - M : Sum;
}

// A * K modulo M, for A below M (M below 2^63), by doubling: no product
// wider than 64 bits. K is small (a block's frames, or pairs of them).
inline std::uint64_t TimesModulo(std::uint64_t A, std::uint64_t K, std::uint64_t M) {
    std::uint64_t Product = 0;
    for (; K != 0; K >>= 1) {
        if ((K & 1) != 0)
            Product = AddModulo(Product, A, M);
        A = AddModulo(A, A, M);
    }
    return Product;
}

} // namespace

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
    FBend = (To >= From ? 0.5 : -0.5) * static_cast<double>(Twice) * FScale;
    const std::uint64_t Base = 2 * N * From % FModulus;
    FStep = To >= From ? AddModulo(Base, (To - From) % FModulus, FModulus)
                       : AddModulo(Base, FModulus - (From - To) % FModulus, FModulus);
}

namespace {

// The levels of N frames of a block whose phase, in periods, is
// P + i (S + Bend (i - 1)) at frame i.
[[gnu::always_inline]] inline void SineLevels(std::int16_t* Levels, std::uint32_t N, double P,
                                              double S, double Bend) {
    for (std::uint32_t I = 0; I < N; ++I) {
        const double X = static_cast<double>(I);
        const double Turns = P + X * (S + Bend * (X - 1));
        Levels[I] = SineOf(Turns - ((Turns + Rounder) - Rounder));
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same with four frames at a time, where the processor can. Plain
// multiplications and additions (no fused ones), each rounded as the plain
// version rounds it: the levels are the same bit for bit on every
// processor.
__attribute__((target("avx2"))) void SineLevelsWide(std::int16_t* Levels, std::uint32_t N, double P,
                                                    double S, double Bend) {
    SineLevels(Levels, N, P, S, Bend);
}
#endif

void SineLevelsHere(std::int16_t* Levels, std::uint32_t N, double P, double S, double Bend) {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2")) {
        SineLevelsWide(Levels, N, P, S, Bend);
        return;
    }
#endif
    SineLevels(Levels, N, P, S, Bend);
}

// Calls Frame(Phase) for Count frames from Phase, Step and Change (see
// TOscillator), and leaves them at the next frame. A step's difference
// does not change: its loop has one sum less.
template <typename TFrame>
inline void Advance(std::uint64_t& Phase, std::uint64_t& Step, std::uint64_t Change,
                    std::uint64_t Modulus, std::uint32_t Count, TFrame Frame) {
    if (Change == 0) {
        for (std::uint32_t I = 0; I < Count; ++I) {
            Frame(I, Phase);
            Phase = AddModulo(Phase, Step, Modulus);
        }
    } else {
        for (std::uint32_t I = 0; I < Count; ++I) {
            Frame(I, Phase);
            Phase = AddModulo(Phase, Step, Modulus);
            Step = AddModulo(Step, Change, Modulus);
        }
    }
}

} // namespace

// The right channel is half a period ahead: the left one's level negated,
// for both waves.
void TOscillator::Render(std::int16_t* Out, std::uint32_t Count, TWaveform Waveform) {
    std::uint64_t Phase = FPhase, Step = FStep;
    const std::uint64_t Modulus = FModulus, Change = FStepChange;
    if (Waveform == TWaveform::Square) {
        // The first half of a period: a phase below Modulus / 2, exactly.
        Advance(Phase, Step, Change, Modulus, Count, [&](std::uint32_t I, std::uint64_t P) {
            const std::int16_t Level = 2 * P < Modulus ? SquareLevel : -SquareLevel;
            Out[2 * I] = Level;
            Out[2 * I + 1] = static_cast<std::int16_t>(-Level);
        });
    } else {
        // In blocks. Within a block of n frames from the exact phase P, with
        // the difference S to the next frame changing by C each frame, the
        // phase of frame i is P + i S + C i (i - 1) / 2: computed as a
        // fraction of a period in doubles, several frames at a time, from
        // the block's exact start (a value below 2^9 periods, so off by
        // less than 10^-13 of one). The block's end is then computed
        // exactly, modulo the modulus, and the next block starts from it.
        constexpr std::uint32_t Block = 256;
        std::int16_t Levels[Block];
        const double Scale = FScale;
        for (std::uint32_t Done = 0; Done < Count;) {
            const std::uint32_t N = std::min(Count - Done, Block);
            // Phases are below 2^63: converted as signed numbers.
            const double P = static_cast<double>(static_cast<std::int64_t>(Phase)) * Scale;
            const double S = static_cast<double>(static_cast<std::int64_t>(Step)) * Scale;
            SineLevelsHere(Levels, N, P, S, FBend);
            std::int16_t* Frames = Out + 2 * std::size_t{Done};
            for (std::uint32_t I = 0; I < N; ++I) {
                Frames[2 * I] = Levels[I];
                Frames[2 * I + 1] = static_cast<std::int16_t>(-Levels[I]);
            }
            Phase = AddModulo(Phase, TimesModulo(Step, N, Modulus), Modulus);
            if (Change != 0) {
                Phase = AddModulo(
                    Phase, TimesModulo(Change, std::uint64_t{N} * (N - 1) / 2, Modulus), Modulus);
                Step = AddModulo(Step, TimesModulo(Change, N, Modulus), Modulus);
            }
            Done += N;
        }
    }
    FPhase = Phase;
    FStep = Step;
}

double TOscillator::Phase() const {
    return static_cast<double>(FPhase) * FScale;
}

} // namespace ExactTone
