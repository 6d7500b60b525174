// The command line of the drvarden command: a command word (list, export,
// play), its operands and the options, read into a TRequest. The usage text
// (drvarden --help, and from it the manual page) comes from the same table
// as the reading of the options.
//
// Input that cannot be used ends the command as bad input (Fail of
// tonegen/cli/Diagnostics.h), naming what the user typed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DrVarden {

struct TRequest {
    bool Help = false;
    bool Version = false;
    // The command word first, then its operands, in the order given.
    std::vector<std::string> Operands;
    // Each set only when its option was given; the last one given counts.
    bool HasWaveform = false;
    std::uint8_t Waveform = 1; // DDFS::wfSquare, the main window's default
    bool HasStepMs = false;
    unsigned StepMs = 180000;
};

// Reads argv[1] to argv[argc - 1]. Options are "--name value" or
// "--name=value" and may stand before, between or after the operands; "--"
// ends them, so that a file name may begin with '-'.
TRequest ReadRequest(int argc, char** argv);

// drvarden --help.
const std::string& UsageText();

} // namespace DrVarden
