// Programs of one's own: a program file listed and exported by the command as
// a user runs it, the export read back by sox and compared with a reference
// computed here per frame in long double (the phase from the frequency and
// the sweep's integral); and every kind of bad file, which gives
// FILE:LINE: what is wrong, status 2 and nothing written.
#include "CommandRun.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace DrVardenTest;

constexpr long double TwoPi = 6.283185307179586477L;

void Write(const fs::path& File, const std::string& Text) {
    std::ofstream(File, std::ios::binary) << Text;
}

// A step as the reference knows it: Hz and seconds.
struct TRefStep {
    long double From, To, Seconds;
};

// The left channel's phase (periods, not wrapped) of every frame of a
// program: each step from where the one before ended.
std::vector<long double> ReferencePhases(const std::vector<TRefStep>& Steps) {
    std::vector<long double> Phases;
    long double Start = 0;
    for (const TRefStep& S : Steps) {
        const auto Frames = static_cast<std::size_t>(std::llround(S.Seconds * 44100));
        for (std::size_t N = 0; N < Frames; ++N) {
            const long double T = N / 44100.0L, Length = Frames / 44100.0L;
            Phases.push_back(Start + S.From * T + (S.To - S.From) * T * T / (2 * Length));
        }
        Start += (S.From + S.To) / 2 * (Frames / 44100.0L);
    }
    return Phases;
}

const char* const ExampleFile = R"(# a comment, also after a step
name: Esti program
waveform: sine              # square or sine; square when not given
727.5 Hz 0:02               # a step: the frequency, then its length
880 Hz 1.5s
20 Hz .. 30 Hz 0:01.25      # a sweep
3000hz..2000Hz 0.4s
2.008 Hz 1s
)";

const std::vector<TRefStep> ExampleSteps = {
    {727.5L, 727.5L, 2}, {880, 880, 1.5L}, {20, 30, 1.25L}, {3000, 2000, 0.4L}, {2.008L, 2.008L, 1},
};

class ProgramFileTest : public testing::Test {
protected:
    void SetUp() override { Write(Scratch / "esti.txt", ExampleFile); }
    TScratch Scratch;
};

TEST_F(ProgramFileTest, ListShowsTheStepsAsWritten) {
    const TResult Result = RunCommand(Scratch, {"list", (Scratch / "esti.txt").string()});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Out, "Esti program (" + (Scratch / "esti.txt").string() +
                              "): sine, 5 steps, 0:06.15\n"
                              "  step  frequency (Hz)         length\n"
                              "     1  727.5                  0:02\n"
                              "     2  880                    0:01.5\n"
                              "     3  20 .. 30               0:01.25\n"
                              "     4  3000 .. 2000           0:00.4\n"
                              "     5  2.008                  0:01\n");
    EXPECT_EQ(Result.Err, "");
}

// The export, in both waveforms: sine samples within 1 of the reference,
// square samples equal to it away from the zero crossings, the right channel
// half a period ahead; so the phase runs on at every step change.
TEST_F(ProgramFileTest, ExportIsTheReferenceFrameByFrame) {
    const std::vector<long double> Phases = ReferencePhases(ExampleSteps);
    for (const char* Wave : {"sine", "square"}) {
        const fs::path Out = Scratch / (std::string(Wave) + ".wav");
        const TResult Result = RunCommand(
            Scratch, {"export", (Scratch / "esti.txt").string(), Out.string(), "--waveform", Wave});
        ASSERT_EQ(Result.Status, 0) << Result.Err;
        const TFrames Got = DecodedBySox(Out, Scratch / "out.raw");
        ASSERT_EQ(Got.size(), 2 * Phases.size());
        std::size_t Off = 0, FirstOff = 0;
        for (std::size_t N = 0; N < Phases.size(); ++N) {
            const long double P = Phases[N] - std::floor(Phases[N]);
            const long double Right = P + 0.5L - std::floor(P + 0.5L);
            bool Ok;
            if (Wave == std::string("sine")) {
                Ok = std::fabs(Got[2 * N] - sinl(TwoPi * P) * 32767) <= 1.5L &&
                     std::fabs(Got[2 * N + 1] - sinl(TwoPi * Right) * 32767) <= 1.5L;
            } else {
                const long double Edge = std::min({P, std::fabs(P - 0.5L), 1 - P});
                Ok = Edge < 1e-9L || (Got[2 * N] == (P < 0.5L ? 26000 : -26000) &&
                                      Got[2 * N + 1] == (Right < 0.5L ? 26000 : -26000));
            }
            if (!Ok && Off++ == 0)
                FirstOff = N;
        }
        EXPECT_EQ(Off, 0u) << Wave << ": first at frame " << FirstOff;
    }
}

// The frequency of a step, measured from the export's rising zero crossings
// (interpolated between samples), is the one asked within 1e-6 of it: the
// fixed programs' 2.008 Hz sounds at 2.000045 Hz, a program file's at 2.008.
TEST_F(ProgramFileTest, StepsSoundAtTheFrequencyAsked) {
    for (const auto& [Hz, Text] : std::vector<std::pair<long double, std::string>>{
             {727.5L, "727.5"}, {2.008L, "2.008"}, {19999.999L, "19999.999"}}) {
        Write(Scratch / "one.txt", "waveform: sine\n" + Text + " Hz 10s\n");
        const fs::path Out = Scratch / "one.wav";
        const TResult Result =
            RunCommand(Scratch, {"export", (Scratch / "one.txt").string(), Out.string()});
        ASSERT_EQ(Result.Status, 0) << Result.Err;
        const TFrames Got = DecodedBySox(Out, Scratch / "out.raw");
        ASSERT_EQ(Got.size(), 2u * 441000);
        long double First = -1, Last = -1;
        std::size_t Crossings = 0;
        for (std::size_t N = 1; N < Got.size() / 2; ++N) {
            const int A = Got[2 * (N - 1)], B = Got[2 * N];
            if (A < 0 && B >= 0) {
                const long double At = (N - 1) + static_cast<long double>(-A) / (B - A);
                if (Crossings++ == 0)
                    First = At;
                Last = At;
            }
        }
        ASSERT_GE(Crossings, 2u);
        const long double Measured = (Crossings - 1) / ((Last - First) / 44100);
        EXPECT_NEAR(Measured / Hz, 1.0L, 1e-6L) << Text << " Hz measured " << Measured;
    }
}

struct TBadFileRow {
    const char* Name;
    const char* Text;
    const char* Message; // after "FILE"
};

const TBadFileRow BadFiles[] = {
    {"Empty", "", ": no steps"},
    {"OnlyComments", "# nothing\nname: x\n", ": no steps"},
    {"UnknownKey", "tempo: 3\n440 Hz 1s\n", ":1: unknown key 'tempo' (name or waveform)"},
    {"KeyWithoutColon", "sine\n", ":1: expected 'key: value' or a step, found 'sine'"},
    {"SecondName", "name: a\n440 Hz 1s\nname: b\n", ":3: a second name line (the first is line 1)"},
    {"SecondWaveform", "waveform: sine\nwaveform: sine\n", ":2: a second waveform line"},
    {"EmptyName", "name:\n", ":1: the name is empty"},
    {"UnknownWaveform", "waveform: triangle\n",
     ":1: the waveform 'triangle' is not square or sine"},
    {"NoUnit", "440 1s\n", ":1: expected 'Hz' after the frequency, found '1s'"},
    {"NoLength", "440 Hz\n", ":1: expected a length (M:SS, H:MM:SS or seconds with 's'), found ''"},
    {"LengthWithoutUnit", "440 Hz 90\n", ":1: expected a length"},
    {"SecondsOver59", "440 Hz 1:60\n", ":1: expected a length"},
    {"OneDigitSeconds", "440 Hz 1:5\n", ":1: expected a length"},
    {"TooManyParts", "440 Hz 1:00:00:00\n", ":1: expected a length"},
    {"ShorterThanAMillisecond", "440 Hz 0.0004s\n", ":1: the length '0.0004s' has more than 3"},
    {"ZeroLength", "440 Hz 0s\n", ":1: the length '0s' is not 1 ms to 24 hours"},
    {"LongerThanADay", "440 Hz 24:00:01\n", ":1: the length '24:00:01' is not 1 ms to 24 hours"},
    {"TooLow", "0.009 Hz 1s\n", ":1: the frequency 0.009 Hz is not 0.01 to 20000 Hz"},
    {"TooHigh", "20000.001 Hz 1s\n", ":1: the frequency 20000.001 Hz is not 0.01 to 20000 Hz"},
    {"FourDecimals", "440.0001 Hz 1s\n", ":1: the frequency '440.0001' has more than 3 decimals"},
    {"SweepWithoutEnd", "440 Hz .. 1s\n", ":1: expected a frequency in Hz, found '1s'"},
    {"SomethingAfter", "440 Hz 1s loud\n", ":1: unexpected 'loud' after the length"},
    {"NegativeFrequency", "-440 Hz 1s\n", ":1: expected a frequency in Hz, found '-440'"},
    {"PointWithoutDecimals", "440. Hz 1s\n", ":1: expected a frequency in Hz, found '440.'"},
    {"UnitRunIntoTheLength", "880 Hz3:00\n",
     ":1: expected 'Hz' after the frequency, found 'Hz3:00'"},
    {"FarTooLarge", "1234567890123 Hz 1s\n", ":1: the frequency '1234567890123' is too large"},
    {"NotUtf8", "name: \xE9j\n", ":1: not UTF-8 text"},
    {"BadLineAfterGoodOnes", "440 Hz 1s\r\n880 Hz 1s\r\n1e3 Hz 1s\r\n",
     ":3: expected a frequency in Hz, found '1e3'"},
};

class BadFileTest : public ProgramFileTest, public testing::WithParamInterface<TBadFileRow> {};

// For each command that takes a program: the one line, status 2, and no
// file written or sound played.
TEST_P(BadFileTest, SaysFileLineAndWhatIsWrong) {
    const fs::path File = Scratch / "bad.prog";
    Write(File, GetParam().Text);
    const std::string Want = File.string() + GetParam().Message;
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"list", File.string()},
          {"export", File.string(), (Scratch / "out.wav").string()},
          {"play", File.string()}}) {
        const TResult Result = RunCommand(Scratch, Args);
        EXPECT_EQ(Result.Status, 2) << Args[0];
        EXPECT_EQ(Result.Out, "");
        EXPECT_EQ(Result.Err.rfind(Want, 0), 0u) << Args[0] << ": " << Result.Err;
        EXPECT_EQ(std::count(Result.Err.begin(), Result.Err.end(), '\n'), 1) << Result.Err;
        EXPECT_FALSE(fs::exists(Scratch / "out.wav"));
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramFile, BadFileTest, testing::ValuesIn(BadFiles),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// How the command tells a program file from the fixed programs' names, and
// what a file cannot be given with.
TEST_F(ProgramFileTest, ArgumentsThatNameAFile) {
    Write(Scratch / "plain", "440 Hz 1s\n");
    struct TRow {
        std::vector<std::string> Args;
        int Status;
        std::string Err; // the start of stderr
    } Rows[] = {
        // A file without an extension, named as it stands in the folder.
        {{"list", "plain"}, 0, ""},
        // The extension or a '/' makes it a file, found or not.
        {{"list", "missing.txt"}, 2, "missing.txt: No such file or directory"},
        {{"list", "./missing"}, 2, "./missing: No such file or directory"},
        {{"list", "."}, 2, ".: a folder, not a program file"},
        // Anything else is an unknown program.
        {{"play", "alpha"}, 2, "drvarden: unknown program 'alpha' (basic, bx or a program file)"},
        {{"play", "esti.txt", "--step-ms", "100"},
         2,
         "drvarden: --step-ms is for basic and bx: a program file gives each step's length"},
    };
    for (const TRow& Row : Rows) {
        const TResult Result =
            RunCommand(Scratch, Row.Args, "cd " + ShellQuoted(Scratch.Folder().string()) + ";");
        EXPECT_EQ(Result.Status, Row.Status) << Row.Args[1] << ": " << Result.Err;
        EXPECT_EQ(Result.Err.rfind(Row.Err, 0), 0u) << Row.Args[1] << ": " << Result.Err;
    }
}

} // namespace
