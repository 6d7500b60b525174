// drvarden list, --help and --version, what it shows while it works, and
// bad input: one line on stderr and status 2, or status 1 with the main
// window's message when there is no sound output.
#include "CommandRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>

namespace {

using namespace DrVardenTest;

class CommandTest : public testing::Test {
protected:
    void SetUp() override {
        // The command reaches no sound server but a test's own.
        setenv("PULSE_SERVER", "unix:/nonexistent/drvarden-test-native", 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    }
    TScratch Scratch;
};

// Each step: the text the window shows, the frequency set, the one that
// sounds (a whole number of table entries per frame, so round(f) x 44100 /
// 44099 Hz) and three minutes; each program's length.
TEST_F(CommandTest, ListShowsEveryStepOfBothPrograms) {
    const TResult Result = RunCommand(Scratch, {"list"});
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Err, "");
    EXPECT_NE(Result.Out.find("basic: Varden alap, 10 steps, 30:00\n"), std::string::npos)
        << Result.Out;
    EXPECT_NE(Result.Out.find("bx: BX vírus ellen, 2 steps, 6:00\n"), std::string::npos)
        << Result.Out;
    for (const TProgram& Program : Programs()) {
        std::size_t K = 0;
        for (const TProgramStep& Step : Program.Steps) {
            char Line[160];
            std::snprintf(Line, sizeof Line, "  %4zu  %-8s  %-9s  %-14.6f  3:00\n", ++K,
                          (std::string(Step.Text) + "HZ").c_str(), Step.Text,
                          std::round(static_cast<double>(Step.Frequency)) * 44100.0 / 44099.0);
            EXPECT_NE(Result.Out.find(Line), std::string::npos) << Line << Result.Out;
        }
    }
    // The two steps around 2 Hz both sound at 2 x 44100 / 44099 Hz.
    EXPECT_EQ(std::count(Result.Out.begin(), Result.Out.end(), '\n'), 2 + 10 + 1 + 2 + 2);
    EXPECT_NE(Result.Out.find("2.165HZ   2.165      2.000045"), std::string::npos);
    EXPECT_NE(Result.Out.find("2.008HZ   2.008      2.000045"), std::string::npos);
}

TEST_F(CommandTest, HelpAndVersion) {
    const TResult Help = RunCommand(Scratch, {"--help"});
    ASSERT_EQ(Help.Status, 0);
    EXPECT_EQ(Help.Out.rfind("Usage: drvarden", 0), 0u) << Help.Out;
    for (const char* Text :
         {"list", "export PROGRAM FILE", "play PROGRAM", "--waveform NAME", "--step-ms MS",
          "-h, --help", "--version", ".wav", ".flac", "Exit status"})
        EXPECT_NE(Help.Out.find(Text), std::string::npos) << Text;
    EXPECT_EQ(RunCommand(Scratch, {"play", "bx", "-h"}).Out, Help.Out);

    const TResult Version = RunCommand(Scratch, {"--version"});
    EXPECT_EQ(Version.Status, 0);
    EXPECT_EQ(Version.Out, "drvarden 1.0\n");
}

// On a terminal the export draws a bar that reaches 100 %; script(1) gives
// the command one.
TEST_F(CommandTest, ExportDrawsAProgressBarOnATerminal) {
    const fs::path File = Scratch / "p.wav";
    const fs::path Log = Scratch / "terminal.txt";
    const std::string Command = ShellQuoted(DRVARDEN_COMMAND) + " export basic --step-ms 3000 " +
                                ShellQuoted(File.string());
    ASSERT_EQ(std::system(("script -qec " + ShellQuoted(Command) + " " + ShellQuoted(Log.string()) +
                           " >/dev/null")
                              .c_str()),
              0);
    const std::string Screen = ReadText(Log);
    EXPECT_NE(Screen.find("\rdrvarden: [#"), std::string::npos) << Screen;
    EXPECT_NE(Screen.find("] 100%"), std::string::npos) << Screen;
    EXPECT_TRUE(fs::exists(File));
}

struct TBadRow {
    const char* Name;
    std::vector<std::string> Args;
    const char* Message; // part of the one line on stderr
};

void PrintTo(const TBadRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

// An argument or message beginning with "@/" names a file in the test's
// folder, where a folder folder.wav and a link device.wav to /dev/null are.
const TBadRow BadRows[] = {
    {"NoCommand", {}, "no command given"},
    {"UnknownCommand", {"sing"}, "unknown command 'sing'"},
    {"UnknownOption", {"list", "--loud"}, "unknown option '--loud'"},
    {"ListWithTwoOperands", {"list", "basic", "bx"}, "list: unexpected 'bx' after PROGRAM"},
    {"ListWithAnOption", {"list", "--waveform", "sine"}, "list takes no options"},
    {"UnknownProgram", {"play", "alpha"}, "unknown program 'alpha' (basic, bx or a program file)"},
    {"UnknownProgramToExport", {"export", "Basic", "@/p.wav"}, "unknown program 'Basic'"},
    {"PlayWithoutProgram", {"play"}, "play needs PROGRAM"},
    {"ExportWithoutFile", {"export", "bx"}, "export needs PROGRAM and FILE"},
    {"ExportWithTwoFiles", {"export", "bx", "@/a.wav", "@/b.wav"}, "unexpected '@/b.wav'"},
    {"UnknownWaveform",
     {"play", "bx", "--waveform", "triangle"},
     "'triangle' is not square or sine"},
    {"WaveformWithoutValue", {"play", "bx", "--waveform"}, "--waveform needs a value"},
    {"StepNotANumber", {"play", "bx", "--step-ms", "abc"}, "--step-ms: 'abc' is not a number"},
    {"StepWithAUnit", {"play", "bx", "--step-ms=100ms"}, "--step-ms: '100ms' is not a number"},
    {"StepZero", {"play", "bx", "--step-ms", "0"}, "--step-ms: 0 is not 1 to 180000"},
    {"StepLongerThanTheProgramsOwn",
     {"export", "bx", "--step-ms", "180001", "@/p.wav"},
     "--step-ms: 180001 is not 1 to 180000"},
    {"FlagWithValue", {"list", "--version=2"}, "--version takes no value"},
    {"ExtensionOfNoFormat", {"export", "bx", "@/p.mp3"}, "the name ends in neither .wav nor .flac"},
    {"NoExtension", {"export", "bx", "@/program"}, "the name ends in neither .wav nor .flac"},
    {"IntoAMissingFolder", {"export", "bx", "@/missing/p.wav"}, "No such file or directory"},
    {"OntoAFolder", {"export", "bx", "@/folder.wav"}, "Is a directory"},
    {"OntoADevice", {"export", "bx", "@/device.wav"}, "not a regular file"},
};

class BadInputTest : public CommandTest, public testing::WithParamInterface<TBadRow> {};

TEST_P(BadInputTest, ExitsWithStatus2AndOneLine) {
    fs::create_directory(Scratch / "folder.wav");
    fs::create_symlink("/dev/null", Scratch / "device.wav");
    std::vector<std::string> Args = GetParam().Args;
    std::string Message = GetParam().Message;
    const std::string Folder = Scratch.Folder().string();
    if (const auto At = Message.find("@/"); At != std::string::npos)
        Message.replace(At, 1, Folder);
    for (std::string& Arg : Args)
        if (Arg.rfind("@/", 0) == 0)
            Arg.replace(0, 1, Folder);
    const TResult Result = RunCommand(Scratch, Args);
    EXPECT_EQ(Result.Status, 2);
    EXPECT_EQ(Result.Out, "");
    EXPECT_NE(Result.Err.find(Message), std::string::npos) << Result.Err;
    EXPECT_EQ(Result.Err.rfind("drvarden: ", 0), 0u) << Result.Err;
    EXPECT_EQ(std::count(Result.Err.begin(), Result.Err.end(), '\n'), 1) << Result.Err;
    // Nothing was written: the folder holds what the test made.
    EXPECT_EQ(std::distance(fs::directory_iterator(Scratch.Folder()), fs::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInputTest, testing::ValuesIn(BadRows),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// No sound server: the main window's box, on one line, and status 1.
TEST_F(CommandTest, PlayWithoutASoundOutputSaysWhatTheWindowSays) {
    for (const char* Waveform : {"square", "sine"}) {
        const TResult Result =
            RunCommand(Scratch, {"play", "basic", "--waveform", Waveform, "--step-ms", "100"});
        EXPECT_EQ(Result.Status, 1);
        EXPECT_EQ(Result.Out, "");
        EXPECT_EQ(TestSupport::WithoutKeepAwakeNote(Result.Err),
                  "drvarden: BASS.dll nem töltődött be! (error code: 4)\n");
    }
}

} // namespace
