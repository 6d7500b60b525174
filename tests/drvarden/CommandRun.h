// Running the drvarden command as a user runs it, and what the tests compare
// its output with: the oscillator bank frame by frame, and sound files read
// back by programs we did not write (sox, flac).
#pragma once

#include "DDFS.h"
#include "Programs.h"
#include "RunProgram.h"
#include "Scratch.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace DrVardenTest {

namespace fs = std::filesystem;

using TFrames = std::vector<std::int16_t>; // interleaved left, right

using TestSupport::ReadText;
using TestSupport::ShellQuoted;
using TestSupport::TResult;

using TestSupport::TScratch;

// Runs the command with Args through the shell, with Prefix (shell text such
// as "ulimit -f 10;") before it.
inline TResult RunCommand(const TScratch& Scratch, const std::vector<std::string>& Args,
                          const std::string& Prefix = "") {
    return TestSupport::RunProgram(DRVARDEN_COMMAND, Args, Scratch.Folder(), Prefix);
}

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

// The samples of a sound file as sox decodes them; empty when sox fails.
inline TFrames DecodedBySox(const fs::path& File, const fs::path& Raw) {
    const std::string Command = "sox " + ShellQuoted(File.string()) +
                                " -t raw -e signed-integer -b 16 -L " + ShellQuoted(Raw.string()) +
                                " 2>/dev/null";
    if (std::system(Command.c_str()) != 0)
        return {};
    const std::string Bytes = ReadText(Raw);
    fs::remove(Raw);
    TFrames Samples(Bytes.size() / 2);
    for (std::size_t K = 0; K < Samples.size(); ++K)
        Samples[K] = static_cast<std::int16_t>(static_cast<std::uint8_t>(Bytes[2 * K]) |
                                               static_cast<std::uint8_t>(Bytes[2 * K + 1]) << 8);
    return Samples;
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

} // namespace DrVardenTest
