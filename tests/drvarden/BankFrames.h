// What the export tests compare files with: the oscillator bank's frames of
// a program, computed one frame at a time, on every system.
#pragma once

#include "DDFS.h"
#include "Programs.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace DrVardenTest {

using TFrames = std::vector<std::int16_t>; // interleaved left, right

// The frames of a program of FramesPerStep frames a step, from program
// start, by the oscillator bank's own rule one frame at a time
// (DDFS::AdvancePhase): left from channel 1, right from channel 9.
inline TFrames OscillatorBank(std::span<const TProgramStep> Steps, std::uint8_t Waveform,
                              std::uint64_t FramesPerStep) {
    DDFS::Initialise();
    const std::int16_t* Table = DDFS::TableOf(Waveform);
    TFrames Out;
    Out.reserve(2 * Steps.size() * FramesPerStep);
    for (const TProgramStep& Step : Steps)
        for (std::uint64_t K = 0; K < FramesPerStep; ++K) {
            Out.push_back(Table[DDFS::AdvancePhase(1, Step.Frequency)]);
            Out.push_back(Table[DDFS::AdvancePhase(9, Step.Frequency)]);
        }
    return Out;
}

// The first frame where A and B differ, or the shorter length when one is
// the start of the other.
inline std::size_t FirstDifference(const TFrames& A, const TFrames& B) {
    std::size_t K = 0;
    while (2 * K + 1 < A.size() && 2 * K + 1 < B.size() && A[2 * K] == B[2 * K] &&
           A[2 * K + 1] == B[2 * K + 1])
        ++K;
    return K;
}

// The 44-byte header of a canonical 16-bit stereo 44100 Hz WAV file of
// Frames frames.
inline std::string CanonicalWavHeader(std::uint32_t Frames) {
    std::string H;
    auto U32 = [&H](std::uint32_t V) {
        for (int B = 0; B < 4; ++B)
            H += static_cast<char>(V >> (8 * B) & 0xFF);
    };
    auto U16 = [&H](std::uint16_t V) {
        H += static_cast<char>(V & 0xFF);
        H += static_cast<char>(V >> 8);
    };
    H += "RIFF";
    U32(36 + 4 * Frames);
    H += "WAVEfmt ";
    U32(16);
    U16(1);         // PCM
    U16(2);         // channels
    U32(44100);     // frames per second
    U32(44100 * 4); // bytes per second
    U16(4);         // bytes per frame
    U16(16);        // bits per sample
    H += "data";
    U32(4 * Frames);
    return H;
}

} // namespace DrVardenTest
