// Checks a recording of what the program played against the oscillator bank.
//
// The recording is the sound server's monitor of the sink the program plays
// into: interleaved signed 16-bit stereo at 44100 frames per second, silence
// (0, 0) while nothing plays. Each step of a program is one stretch of sound
// between silences. A step's stream starts rendering at the accumulators the
// previous step left (or the start state), and the recording of a step may
// begin a few frames late (the sink wakes up) and end before frames that were
// rendered but never played; everything in between must be exactly the
// oscillator bank's output, frame after frame.
//
// Nothing here uses the window system or the sound library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Soak {

inline constexpr double FramesPerSecond = 44100.0;

// The accumulators of the two output channels.
struct TPhase {
    std::uint32_t Left = 0;
    std::uint32_t Right = 0;
    bool operator==(const TPhase&) const = default;
};

// A stretch of sound in the recording, in frames.
struct TSegment {
    std::size_t First = 0;
    std::size_t Frames = 0;
};

// What one step was, as its caller saw it: the frequency it was given, the
// accumulators when its stream was created and once the stream was freed.
struct TStepPlan {
    long double Frequency = 0.0L;
    std::uint8_t Waveform = 0;
    TPhase Before;
    TPhase After;
};

struct TStepResult {
    // Every recorded frame of the step equals the oscillator bank's output
    // continuing from Before, and the frames after the recording lead to
    // After.
    bool Exact = false;
    // Frames the oscillator rendered before the first recorded one.
    std::size_t UnheardAtStart = 0;
    // Recorded frames equal to the oscillator's, from the first on.
    std::size_t MatchedFrames = 0;
    // Frames rendered after the last recorded one (never played).
    std::size_t UnplayedAtEnd = 0;
    // The tone the oscillator makes of the frequency, and the one measured
    // from the left channel's rising zero crossings.
    double ExpectedHz = 0.0;
    double MeasuredHz = 0.0;
    // RMS of the left channel, dB below full scale (32768).
    double LevelDbfs = 0.0;
    // Empty when Exact; otherwise what went wrong, with the frame.
    std::string Problem;
};

// The stretches of sound: runs of frames separated by at least MinGap frames
// of silence.
std::vector<TSegment> SoundingSegments(std::span<const std::int16_t> Recording, std::size_t MinGap);

// Checks one step. MaxUnheard bounds the frames looked for before the first
// recorded one (the sink wakes up within a few buffers), MaxUnplayed those
// after the last (what the sound buffers held when the step was stopped: the
// sound library's device buffer and the stream's queue in the server, which
// the stop drops: about 0.3 s).
// The accumulators come round to the same state every 44099 frames, so both
// bounds are kept well below that: a step that started from somewhere else
// than where the previous one left off is then found out (but for a chance of
// about MaxUnheard / 44099 at the start and MaxUnplayed / 44099 at the end).
TStepResult CheckStep(std::span<const std::int16_t> Recording, TSegment Segment,
                      const TStepPlan& Plan, std::size_t MaxUnheard = 4410,
                      std::size_t MaxUnplayed = 17640);

// The left channel's RMS level in dB below full scale for each window of
// WindowFrames frames (the last one may be shorter); silence is -120 dB.
std::vector<double> LevelsPerWindow(std::span<const std::int16_t> Recording,
                                    std::size_t WindowFrames);

} // namespace Soak
