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
#include "ProgramFile.h"
#include "ProgramPlay.h"
#include "Programs.h"
#include "Progress.h"
#include "ToneGen.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#ifndef DRVARDEN_VERSION
#define DRVARDEN_VERSION "unknown"
#endif

namespace DrVarden {

namespace {

constexpr int BadInput = 2;
constexpr int NoSound = 1;

using ToneGenCli::Fail;
using ToneGenCli::Quoted;

// A program as the command line names it: one of the two fixed programs by
// its name, which stay theirs, or a program file of one's own.
struct TNamedProgram {
    const TProgram* Fixed = nullptr;
    TFileProgram File;
    std::string FileName;
};

bool EndsWith(const std::string& S, std::string_view End) {
    if (S.size() < End.size())
        return false;
    for (std::size_t I = 0; I < End.size(); ++I)
        if (std::tolower(static_cast<unsigned char>(S[S.size() - End.size() + I])) != End[I])
            return false;
    return true;
}

bool NamesAFile(const std::string& Name) {
    if (Name.find('/') != std::string::npos || EndsWith(Name, ".txt") || EndsWith(Name, ".prog"))
        return true;
#ifdef _WIN32
    if (Name.find('\\') != std::string::npos)
        return true;
#endif
    std::error_code Error;
    return std::filesystem::exists(PathOfUtf8(Name), Error);
}

TNamedProgram ProgramNamed(const std::string& Name) {
    TNamedProgram Program;
    if ((Program.Fixed = FindProgram(Name)) != nullptr)
        return Program;
    if (!NamesAFile(Name))
        Fail("unknown program " + Quoted(Name) + " (basic, bx or a program file)");
    Program.File = ReadProgramFile(Name);
    Program.FileName = Name;
    return Program;
}

ExactTone::TWaveform FileWaveform(const TRequest& Request, const TFileProgram& Program) {
    if (Request.HasStepMs)
        Fail("--step-ms is for basic and bx: a program file gives each step's length");
    if (!Request.HasWaveform)
        return Program.Waveform;
    return Request.Waveform == DDFS::wfSine ? ExactTone::TWaveform::Sine
                                            : ExactTone::TWaveform::Square;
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

// What the program sounds as the request asks: the fixed programs at the
// chosen waveform and step length, a program file at its own lengths.
std::unique_ptr<TProgramSignal> SignalOf(const TNamedProgram& Program, const TRequest& Request) {
    if (Program.Fixed == nullptr)
        return std::make_unique<TFileProgramSignal>(Program.File,
                                                    FileWaveform(Request, Program.File));
    return std::make_unique<TFixedProgramSignal>(Program.Fixed->Steps, Request.Waveform,
                                                 std::uint64_t{Request.StepMs} * ProgramRate / 1000,
                                                 Request.StepMs);
}

// A length as a program file gives it: M:SS or H:MM:SS, with the
// milliseconds when there are any ("1:30.25").
std::string Length(std::uint64_t Ms) {
    std::string Text = Clock(Ms);
    if (Ms % 1000 != 0)
        Text += DecimalText(Ms % 1000).substr(1);
    return Text;
}

void ListFixed(const TProgram& Program) {
    std::printf("%s: %s, %zu steps, %s\n", Program.Name, Program.Title, Program.Steps.size(),
                Clock(std::uint64_t{StepInterval} * Program.Steps.size()).c_str());
    std::printf("  step  shown     set (Hz)   sounds at (Hz)  length\n");
    std::size_t K = 0;
    for (const TProgramStep& Step : Program.Steps) {
        char Heard[48];
        std::snprintf(Heard, sizeof Heard, "%.6Lf", DDFS::SoundingFrequency(Step.Frequency));
        std::printf("  %4zu  %-8s  %-9s  %-14s  %s\n", ++K, (std::string(Step.Text) + "HZ").c_str(),
                    Real(Step.Frequency).c_str(), Heard, Clock(StepInterval).c_str());
    }
}

// A program file's steps sound at the frequencies written: one column.
void ListFile(const TNamedProgram& Program) {
    const TFileProgram& File = Program.File;
    std::printf("%s (%s): %s, %zu step%s, %s\n", File.Name.c_str(), Program.FileName.c_str(),
                File.Waveform == ExactTone::TWaveform::Sine ? "sine" : "square", File.Steps.size(),
                File.Steps.size() == 1 ? "" : "s", Length(File.Ms()).c_str());
    std::printf("  step  frequency (Hz)         length\n");
    std::size_t K = 0;
    for (const TFileStep& Step : File.Steps) {
        std::printf("  %4zu  %-21s  %s\n", ++K, FrequencyText(Step.Segment).c_str(),
                    Length(Step.Ms).c_str());
    }
}

int List(const TRequest& Request) {
    if (Request.Operands.size() > 2)
        Fail("list: unexpected " + Quoted(Request.Operands[2]) + " after PROGRAM");
    if (Request.HasWaveform || Request.HasStepMs)
        Fail("list takes no options");
    if (Request.Operands.size() == 2) {
        const TNamedProgram Program = ProgramNamed(Request.Operands[1]);
        if (Program.Fixed != nullptr)
            ListFixed(*Program.Fixed);
        else
            ListFile(Program);
        return 0;
    }
    bool First = true;
    for (const TProgram& Program : Programs()) {
        if (!First)
            std::printf("\n");
        First = false;
        ListFixed(Program);
    }
    return 0;
}

int Export(const TRequest& Request) {
    ExpectOperands(Request, 2, "PROGRAM and FILE");
    const TNamedProgram Program = ProgramNamed(Request.Operands[1]);
    const std::string& FileName = Request.Operands[2];
    const auto Format = FormatOfFileName(FileName);
    if (!Format)
        Fail("cannot write " + Quoted(FileName) + ": the name ends in neither .wav nor .flac");
    const std::unique_ptr<TProgramSignal> Signal = SignalOf(Program, Request);
    TStatusLine Line;
    TExportProgress Progress;
    if (Line.OnTerminal())
        Progress = [&Line](std::uint64_t Done, std::uint64_t Total) {
            Line.Show("drvarden: " + ProgressBar(Done, Total));
        };
    const std::string Error = ExportSignal(FileName, *Signal, *Format, Progress);
    Line.Finish();
    if (!Error.empty())
        Fail("cannot write " + Quoted(FileName) + ": " + Error);
    return 0;
}

int Play(const TRequest& Request, TDeviceVolumeSwitch SwitchDeviceVolume) {
    ExpectOperands(Request, 1, "PROGRAM");
    const TNamedProgram Program = ProgramNamed(Request.Operands[1]);
    const std::unique_ptr<TProgramSignal> Signal = SignalOf(Program, Request);
    if (SwitchDeviceVolume != nullptr)
        SwitchDeviceVolume(true);
    // Before the component and the sound output, so that their threads
    // inherit the blocked signals.
    ToneGenCli::TInterruption Interruption;
    TPlayResult Result;
    {
        // Full volume while it exists; the saved volume back when it goes.
        TToneGen Volume(nullptr);
        Result = PlaySignal(*Signal, Interruption);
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
    } catch (const TProgramFileError& Bad) {
        // FILE:LINE: as compilers write it, for editors to go to.
        std::fprintf(stderr, "%s\n", Bad.what());
        return DrVarden::BadInput;
    }
}
