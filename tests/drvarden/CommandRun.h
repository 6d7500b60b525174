// Running the drvarden command as a user runs it, and what the tests compare
// its output with: the oscillator bank frame by frame, and sound files read
// back by programs we did not write (sox, flac).
#pragma once

#include "BankFrames.h"
#include "RunProgram.h"
#include "Scratch.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace DrVardenTest {

namespace fs = std::filesystem;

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

} // namespace DrVardenTest
