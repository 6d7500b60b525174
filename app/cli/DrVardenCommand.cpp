// The drvarden command: the two frequency programs from a shell.
//
//   list                  the programs' steps (stdout)
//   export PROGRAM FILE   the whole program as a WAV or FLAC file
//                         (ProgramExport.h)
//   play PROGRAM          the program through the sound output
//                         (ProgramPlay.h)
//
// The command line is read in DrVardenOptions.cpp; what the command shows
// while it works is Progress.h. Bad input is thrown as tonegen's TBadInput
// (tonegen/cli/Diagnostics.h) and printed here, with status 2.
//
// The device volume is left alone unless the command plays: then a tone
// generator component is made for the time of the play, which saves the
// device volume and sets it to full as the main window's ToneGen1 does, and
// puts it back into the output it was read from when it goes, also after
// Ctrl+C, SIGTERM or SIGHUP (tonegen's TInterruption), which stop the sound
// first.
#include "DrVardenCommand.h"

#include "DDFS.h"
#include "Diagnostics.h"
#include "DrVardenOptions.h"
#include "ProgramExport.h"
#include "ProgramPlay.h"
#include "Programs.h"
#include "Progress.h"
#include "ToneGen.h"

#include <cstdio>
#include <memory>
#include <string>

#ifndef DRVARDEN_VERSION
#define DRVARDEN_VERSION "unknown"
#endif

namespace DrVarden {

namespace {

constexpr int BadInput = 2;
constexpr int NoSound = 1;

using ToneGenCli::Fail;
using ToneGenCli::Quoted;

const TProgram& ProgramNamed(const std::string& Name) {
    const TProgram* Program = FindProgram(Name);
    if (Program == nullptr)
        Fail("unknown program " + Quoted(Name) + " (basic or bx)");
    return *Program;
}

// The operands a command takes after its word, and how the usage names them.
void ExpectOperands(const TRequest& Request, std::size_t Count, const char* Names) {
    const std::string& Command = Request.Operands[0];
    if (Request.Operands.size() < Count + 1)
        Fail(Command + " needs " + Names);
    if (Request.Operands.size() > Count + 1)
        Fail(Command + ": unexpected " + Quoted(Request.Operands[Count + 1]) + " after " + Names);
}

std::string Real(long double Value) {
    char Text[48];
    std::snprintf(Text, sizeof Text, "%.10Lg", Value);
    return Text;
}

int List(const TRequest& Request) {
    ExpectOperands(Request, 0, "nothing");
    if (Request.HasWaveform || Request.HasStepMs)
        Fail("list takes no options");
    bool First = true;
    for (const TProgram& Program : Programs()) {
        if (!First)
            std::printf("\n");
        First = false;
        std::printf("%s: %s, %zu steps, %s\n", Program.Name, Program.Title, Program.Steps.size(),
                    Clock(std::uint64_t{StepInterval} * Program.Steps.size()).c_str());
        std::printf("  step  shown     set (Hz)   sounds at (Hz)  length\n");
        std::size_t K = 0;
        for (const TProgramStep& Step : Program.Steps) {
            char Heard[48];
            std::snprintf(Heard, sizeof Heard, "%.6Lf", DDFS::SoundingFrequency(Step.Frequency));
            std::printf("  %4zu  %-8s  %-9s  %-14s  %s\n", ++K,
                        (std::string(Step.Text) + "HZ").c_str(), Real(Step.Frequency).c_str(),
                        Heard, Clock(StepInterval).c_str());
        }
    }
    return 0;
}

int Export(const TRequest& Request) {
    ExpectOperands(Request, 2, "PROGRAM and FILE");
    const TProgram& Program = ProgramNamed(Request.Operands[1]);
    const std::string& FileName = Request.Operands[2];
    const auto Format = FormatOfFileName(FileName);
    if (!Format)
        Fail("cannot write " + Quoted(FileName) + ": the name ends in neither .wav nor .flac");
    TExportRequest Export{.Steps = Program.Steps,
                          .Waveform = Request.Waveform,
                          .FramesPerStep = std::uint64_t{Request.StepMs} * ProgramRate / 1000,
                          .Format = *Format};
    TStatusLine Line;
    TExportProgress Progress;
    if (Line.OnTerminal())
        Progress = [&Line](std::uint64_t Done, std::uint64_t Total) {
            Line.Show("drvarden: " + ProgressBar(Done, Total));
        };
    const std::string Error = ExportProgram(FileName, Export, Progress);
    Line.Finish();
    if (!Error.empty())
        Fail("cannot write " + Quoted(FileName) + ": " + Error);
    return 0;
}

int Play(const TRequest& Request, TDeviceVolumeSwitch SwitchDeviceVolume) {
    ExpectOperands(Request, 1, "PROGRAM");
    const TProgram& Program = ProgramNamed(Request.Operands[1]);
    if (SwitchDeviceVolume != nullptr)
        SwitchDeviceVolume(true);
    // Before the component and the sound output, so that their threads
    // inherit the blocked signals.
    ToneGenCli::TInterruption Interruption;
    TPlayResult Result;
    {
        // Full volume while it exists; the saved volume back when it goes.
        TToneGen Volume(nullptr);
        Result = PlayProgram({&Program, Request.Waveform, Request.StepMs}, Interruption);
    }
    if (!Result.Failure.empty()) {
        std::fprintf(stderr, "drvarden: %s\n", Result.Failure.c_str());
        return NoSound;
    }
    return Result.Signal == 0 ? 0 : 128 + Result.Signal;
}

int Run(int argc, char** argv, TDeviceVolumeSwitch SwitchDeviceVolume) {
    const TRequest Request = ReadRequest(argc, argv);
    if (Request.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (Request.Version) {
        std::printf("drvarden %s\n", DRVARDEN_VERSION);
        return 0;
    }
    // Only a play may touch the device volume.
    if (SwitchDeviceVolume != nullptr)
        SwitchDeviceVolume(false);
    if (Request.Operands.empty())
        Fail("no command given (see drvarden --help)");
    const std::string& Command = Request.Operands[0];
    if (Command == "list")
        return List(Request);
    if (Command == "export")
        return Export(Request);
    if (Command == "play")
        return Play(Request, SwitchDeviceVolume);
    Fail("unknown command " + Quoted(Command) + " (list, export or play; see drvarden --help)");
}

} // namespace

} // namespace DrVarden

int RunDrVarden(int argc, char** argv, TDeviceVolumeSwitch SwitchDeviceVolume) {
    try {
        return DrVarden::Run(argc, argv, SwitchDeviceVolume);
    } catch (const ToneGenCli::TBadInput& Bad) {
        std::fprintf(stderr, "drvarden: %s\n", Bad.Message.c_str());
        return DrVarden::BadInput;
    }
}
