// The oscillator of a program of one's own: steps of a fixed frequency and
// sweeps, at exactly the frequencies asked for, 44100 frames per second.
//
// A frequency is a whole number of millihertz (0.01 Hz to 20000 Hz with up to
// three decimals). A segment (a step or a sweep) lasts Frames frames and its
// frequency moves linearly from From to To over them: the frequency of frame
// n is From + (To - From) * n / Frames, and the phase the integral of it.
// Phases are kept exactly, as whole numbers:
//
// - the phase at a segment's start is a multiple of 1 / PhaseUnits of a
//   period. A segment moves it by Frames * (From + To) / 2 / 44100 / 1000
//   periods, a multiple of the same unit, so the next segment starts exactly
//   where the last one ended, however many segments came before;
// - within a segment of N frames the phase of frame n, in units of
//   1 / (PhaseUnits * N), is Start * N + 2 * N * From * n + (To - From) * n^2,
//   which the renderer advances by exact differences: the square frame by
//   frame, the sine in blocks of up to 256 frames, whose phases are taken
//   in doubles from the block's exact start (off by less than 10^-13 of a
//   period) and whose end is computed exactly.
//
// So there is no accumulated error at all: the error of a sample is that
// of turning its phase into a level (a polynomial, off by a thousandth of a
// step of 16 bits at most). The levels are the same on every processor.
//
// The left channel starts at phase 0, the right one half a period ahead of
// it; the levels are those of the fixed programs' tables: a sine of peak
// 32767, and a square of 26000 for the first half of each period and -26000
// for the second. No allocation, no lock and no system call: Render runs on
// the audio thread.
#pragma once

#include <cstdint>

namespace ExactTone {

inline constexpr std::uint32_t FrameRate = 44100;
// Millihertz: the steps of a frequency.
inline constexpr std::uint32_t MinMilliHz = 10;       // 0.01 Hz
inline constexpr std::uint32_t MaxMilliHz = 20000000; // 20000 Hz
// A segment's longest length: 24 hours of frames.
inline constexpr std::uint64_t MaxFrames = std::uint64_t{24} * 3600 * FrameRate;
// The unit of a segment's start phase: 1 / (2 * 44100 * 1000) of a period.
inline constexpr std::uint64_t PhaseUnits = std::uint64_t{2} * FrameRate * 1000;

enum class TWaveform : std::uint8_t { Square, Sine };

inline constexpr std::int16_t SinePeak = 32767;
inline constexpr std::int16_t SquareLevel = 26000;

struct TSegment {
    std::uint32_t FromMilliHz;
    std::uint32_t ToMilliHz; // equal to FromMilliHz for a step
    std::uint64_t Frames;    // 1 to MaxFrames
};

// The start phase (in 1 / PhaseUnits of a period, below PhaseUnits) of the
// segment after Segment, when Segment starts at Start.
std::uint64_t PhaseAfter(const TSegment& Segment, std::uint64_t Start);

// Renders segments one after the other.
class TOscillator {
public:
    // Starts Segment at Start (1 / PhaseUnits of a period, below PhaseUnits);
    // the frames rendered next are its first ones. Segment.Frames must be 1
    // to MaxFrames and its frequencies MinMilliHz to MaxMilliHz.
    void Begin(const TSegment& Segment, std::uint64_t Start);
    // Writes Count interleaved stereo frames, left then right, and moves on
    // by them. Beyond the segment's last frame the frequency goes on
    // changing at the sweep's rate; callers render a segment's frames only.
    void Render(std::int16_t* Out, std::uint32_t Count, TWaveform Waveform);
    // The phase of the next frame to render, as a fraction of a period in
    // [0, 1).
    double Phase() const;

private:
    // Within the segment: the phase of the next frame and its difference to
    // the one after, both modulo FModulus (PhaseUnits * Frames), and how
    // that difference changes each frame, modulo FModulus as well.
    std::uint64_t FModulus = 1;
    std::uint64_t FPhase = 0;
    std::uint64_t FStep = 0;
    std::uint64_t FStepChange = 0;
    double FScale = 1.0; // 1 / FModulus
    // Half the change of the difference, in periods (negative for a sweep
    // down): the sine's phase of frame i of a block is P + i (S + FBend (i - 1)).
    double FBend = 0.0;
};

} // namespace ExactTone
