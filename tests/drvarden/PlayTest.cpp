// drvarden play on a private sound server: what the sink receives of each
// step is the export's frames of that step from its start until the step
// ends; the device volume is full while it plays and exactly back after it,
// also when Ctrl+C, SIGTERM or SIGHUP stops it, which stops the sound.
#include "CommandRun.h"
#include "PulseServer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using namespace DrVardenTest;
using namespace std::chrono_literals;
using TestSupport::TPulseCapture;
using TestSupport::TPulseServer;
using TVolumes = std::vector<std::uint32_t>;

const TVolumes Full = {65536, 65536};

// The command started in the background with stderr to a file.
class TRunning {
public:
    TRunning(const std::vector<std::string>& Args, const fs::path& Err) {
        FPid = fork();
        if (FPid == 0) {
            if (std::freopen(Err.c_str(), "w", stderr) == nullptr)
                _exit(126);
            std::vector<char*> Argv{const_cast<char*>("drvarden")};
            for (const std::string& Arg : Args)
                Argv.push_back(const_cast<char*>(Arg.c_str()));
            Argv.push_back(nullptr);
            execv(DRVARDEN_COMMAND, Argv.data());
            _exit(127);
        }
    }
    ~TRunning() {
        if (FPid > 0 && !FStatus) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }
    bool Started() const { return FPid > 0; }
    // The exit status once it has ended, within Within; none otherwise.
    std::optional<int> Wait(std::chrono::milliseconds Within) {
        const auto End = std::chrono::steady_clock::now() + Within;
        while (!FStatus) {
            int Status = 0;
            if (waitpid(FPid, &Status, WNOHANG) == FPid)
                FStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : 1000 + WTERMSIG(Status);
            else if (std::chrono::steady_clock::now() < End)
                std::this_thread::sleep_for(10ms);
            else
                break;
        }
        return FStatus;
    }
    bool Ended() { return Wait(0ms).has_value(); }
    pid_t Pid() const { return FPid; }

private:
    pid_t FPid = -1;
    std::optional<int> FStatus;
};

bool Silent(const TFrames& Frames, std::size_t From = 0) {
    return std::all_of(Frames.begin() + static_cast<std::ptrdiff_t>(std::min(From, Frames.size())),
                       Frames.end(), [](std::int16_t V) { return V == 0; });
}

// How many frames of Got from frame At equal Want from frame From, up to
// frame To of Want.
std::size_t Matching(const TFrames& Got, std::size_t At, const TFrames& Want, std::size_t From,
                     std::size_t To) {
    std::size_t K = 0;
    while (2 * (At + K) + 1 < Got.size() && From + K < To &&
           Got[2 * (At + K)] == Want[2 * (From + K)] &&
           Got[2 * (At + K) + 1] == Want[2 * (From + K) + 1])
        ++K;
    return K;
}

// Walks the recording step by step: each step's sound starts after the
// silence the stop of the step before left (or right after it), within a few
// device buffers of the step's first frame (the sink may drop a few frames
// as it wakes), and runs on unchanged until the step's sound ends, never
// beyond the step. A step must be heard for at least a third of its length.
// Continuous: the steps sound as one stream, each going on into the next
// with neither a frame missing nor silence between them, except at one step
// change at most (a sink that ran dry once on a busy machine).
// Empty when it does; otherwise what went wrong.
std::string CompareSteps(const TFrames& Got, const TFrames& Want,
                         const std::vector<std::size_t>& StepFrames, bool Continuous) {
    std::size_t At = 0, First = 0, Gaps = 0;
    bool PreviousToItsEnd = true;
    std::ostringstream Report;
    for (std::size_t Step = 0; Step < StepFrames.size(); ++Step) {
        const std::size_t From = At;
        while (2 * At + 1 < Got.size() && Got[2 * At] == 0 && Got[2 * At + 1] == 0)
            ++At;
        const std::size_t FramesPerStep = StepFrames[Step];
        const std::size_t End = First + FramesPerStep;
        std::size_t Best = 0, BestOffset = 0;
        for (std::size_t Offset = 0; Offset < 4096; ++Offset)
            if (const std::size_t M = Matching(Got, At, Want, First + Offset, End); M > Best)
                Best = M, BestOffset = Offset;
        // Silence after a match that ends within the step is the sound
        // server's when the step's own frames follow it: its sink ran dry
        // (an underrun), which the next step's search then reports.
        std::size_t Quiet = At + Best;
        while (2 * Quiet + 1 < Got.size() && Got[2 * Quiet] == 0 && Got[2 * Quiet + 1] == 0)
            ++Quiet;
        Report << "step " << Step + 1 << ": recorded frame " << At << " on matches " << Best
               << " frames from the step's frame " << BestOffset << ", then " << Quiet - At - Best
               << " frames of silence\n";
        if (Best < FramesPerStep / 3)
            return Report.str() + "(a step must be heard for a third of its length)";
        if (Step > 0 && !(PreviousToItsEnd && At == From && BestOffset == 0))
            ++Gaps;
        PreviousToItsEnd = BestOffset + Best == FramesPerStep;
        At += Best;
        First = End;
    }
    if (!Silent(Got, 2 * At))
        return Report.str() + "sound after the last step";
    if (Continuous && Gaps > 1)
        return Report.str() + "a gap at " + std::to_string(Gaps) + " step changes";
    return {};
}

struct TPlayRow {
    const char* Program; // basic, bx, or a program file's name
    const char* Waveform;
    unsigned StepMs;
    // A program file's text, and its steps' lengths in milliseconds.
    const char* FileText = nullptr;
    std::vector<unsigned> FileStepMs = {};
};

void PrintTo(const TPlayRow& Row, std::ostream* Out) {
    *Out << Row.Program << ' ' << Row.Waveform << ' ' << Row.StepMs;
}

class PlayTest : public testing::TestWithParam<TPlayRow> {};

TEST_P(PlayTest, PlaysEachStepAsTheExportAtFullVolumeAndPutsTheVolumeBack) {
    const TPlayRow& R = GetParam();
    TScratch Scratch;
    // The program's steps: their count and frames, and the options that set
    // its waveform and lengths.
    std::string Program = R.Program;
    std::vector<std::size_t> StepFrames;
    std::vector<std::string> Options = {"--waveform", R.Waveform};
    if (R.FileText != nullptr) {
        Program = (Scratch / R.Program).string();
        std::ofstream(Program) << R.FileText;
        for (const unsigned Ms : R.FileStepMs)
            StepFrames.push_back((std::size_t{Ms} * 44100 + 500) / 1000);
    } else {
        const TProgram* Fixed = FindProgram(R.Program);
        ASSERT_NE(Fixed, nullptr);
        StepFrames.assign(Fixed->Steps.size(), std::size_t{R.StepMs} * 44100 / 1000);
        Options.insert(Options.end(), {"--step-ms", std::to_string(R.StepMs)});
    }
    TPulseServer Server("drvarden_play");
    START_PULSE_SERVER(Server);
    const TVolumes Before = {30000, 50000};
    ASSERT_TRUE(Server.SetSinkVolumes(Before));
    TPulseCapture Capture(Server);
    std::string Error;
    ASSERT_TRUE(Capture.Start(&Error, 60)) << Error;

    std::vector<std::string> Args = {"play", Program};
    Args.insert(Args.end(), Options.begin(), Options.end());
    TRunning Play(Args, Scratch / "play.err");
    ASSERT_TRUE(Play.Started());
    bool SawFull = false;
    while (!Play.Ended()) {
        SawFull = SawFull || Server.SinkVolumes() == Full;
        std::this_thread::sleep_for(50ms);
    }
    const auto Status = Play.Wait(0ms);
    ASSERT_TRUE(Status.has_value());
    EXPECT_EQ(*Status, 0) << ReadText(Scratch / "play.err");
    EXPECT_TRUE(SawFull) << "the output was not at full volume while the program played";
    EXPECT_EQ(Server.SinkVolumes(), Before) << "the saved volume is put back exactly";
    std::this_thread::sleep_for(300ms);
    const TFrames Got = Capture.Stop();

    // Not a terminal: one line a step.
    const std::string Err = TestSupport::WithoutKeepAwakeNote(ReadText(Scratch / "play.err"));
    const std::size_t Steps = StepFrames.size();
    EXPECT_EQ(static_cast<std::size_t>(std::count(Err.begin(), Err.end(), '\n')), Steps) << Err;
    for (std::size_t K = 0; K < Steps; ++K) {
        std::string Head = "step " + std::to_string(K + 1) + " of " + std::to_string(Steps) + ": ";
        if (R.FileText == nullptr)
            Head += std::string(FindProgram(R.Program)->Steps[K].Text) + "HZ";
        EXPECT_NE(Err.find(Head), std::string::npos) << Err;
    }

    const fs::path File = Scratch / "program.wav";
    Args = {"export", Program, File.string()};
    Args.insert(Args.end(), Options.begin(), Options.end());
    ASSERT_EQ(RunCommand(Scratch, Args).Status, 0);
    const TFrames Want = DecodedBySox(File, Scratch / "program.raw");
    std::size_t Frames = 0;
    for (const std::size_t F : StepFrames)
        Frames += F;
    ASSERT_EQ(Want.size(), 2 * Frames);
    EXPECT_EQ(CompareSteps(Got, Want, StepFrames, R.FileText != nullptr), "");
}

// The bx program in both waveforms; the basic program's ten steps, down to
// the two at about 2 Hz.
const TPlayRow PlayRows[] = {
    {"bx", "square", 1500},
    {"bx", "sine", 1500},
    {"basic", "sine", 1200},
    // A program of one's own: steps of other lengths, exact frequencies and
    // sweeps up and down.
    {"own.txt",
     "sine",
     0,
     "727.5 Hz 1.5s\n200 Hz .. 2000 Hz 2s\n3713.25 Hz .. 80 Hz 0:01.5\n",
     {1500, 2000, 1500}},
    // Steps of 50 ms between two longer ones: each step goes on into the
    // next without a gap, every one of them heard.
    {"chain.txt",
     "square",
     0,
     "440 Hz 1s\n440 Hz .. 880 Hz 0.05s\n880 Hz .. 440 Hz 0.05s\n440 Hz .. 880 Hz 0.05s\n"
     "880 Hz .. 440 Hz 0.05s\n440 Hz .. 880 Hz 0.05s\n880 Hz .. 440 Hz 0.05s\n880 Hz 1s\n",
     {1000, 50, 50, 50, 50, 50, 50, 1000}},
};

INSTANTIATE_TEST_SUITE_P(Programs, PlayTest, testing::ValuesIn(PlayRows), [](const auto& Info) {
    const std::string Program = Info.param.Program;
    return Program.substr(0, Program.find('.')) + "_" + Info.param.Waveform;
});

// A signal in the middle of a step stops the sound and ends the command
// with 128 plus its number, and the volume goes back exactly into the
// output it was read from, though the user has made another output the
// default meanwhile.
class PlaySignalTest : public testing::TestWithParam<int> {};

TEST_P(PlaySignalTest, StopsTheSoundAndPutsTheVolumeBack) {
    const int Signal = GetParam();
    TScratch Scratch;
    TPulseServer Server("drvarden_signal");
    START_PULSE_SERVER(Server);
    const TVolumes Before = {20000, 40000};
    const TVolumes Other = {36045, 36045};
    ASSERT_TRUE(Server.SetSinkVolumes(Before));
    ASSERT_TRUE(Server.AddSink("headphones"));
    ASSERT_TRUE(Server.SetSinkVolumes("headphones", Other));
    TPulseCapture Capture(Server);
    std::string Error;
    ASSERT_TRUE(Capture.Start(&Error, 60)) << Error;

    TRunning Play({"play", "bx", "--waveform", "sine", "--step-ms", "60000"}, Scratch / "play.err");
    ASSERT_TRUE(Play.Started());
    // The step sounds: its stream is at the sink, and the sink at full
    // volume.
    std::string Inputs;
    for (int Try = 0; Try < 400 && !Play.Ended(); ++Try) {
        Server.Pactl("list sink-inputs", &Inputs);
        if (Inputs.find("Sink Input #") != std::string::npos && Server.SinkVolumes() == Full)
            break;
        std::this_thread::sleep_for(25ms);
    }
    ASSERT_NE(Inputs.find("Sink Input #"), std::string::npos) << ReadText(Scratch / "play.err");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(Server.SinkVolumes(), Full);
    ASSERT_TRUE(Server.SetDefaultSink("headphones"));
    kill(Play.Pid(), Signal);
    const auto Status = Play.Wait(10s);
    ASSERT_TRUE(Status.has_value()) << "the command did not end on the signal";
    EXPECT_EQ(*Status, 128 + Signal) << ReadText(Scratch / "play.err");
    EXPECT_EQ(Server.SinkVolumes(), Before);
    EXPECT_EQ(Server.SinkVolumes("headphones"), Other);
    // One line for the step it stopped in, nothing more.
    const std::string Err = TestSupport::WithoutKeepAwakeNote(ReadText(Scratch / "play.err"));
    EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << Err;
    EXPECT_EQ(Err.rfind("step 1 of 2: 2128HZ", 0), 0u) << Err;

    // The sound was heard, and has stopped: a new recording is silence.
    const TFrames All = Capture.Stop();
    EXPECT_FALSE(Silent(All));
    TPulseCapture After(Server);
    ASSERT_TRUE(After.Start(&Error)) << Error;
    ASSERT_TRUE(After.WaitForFrames(4410, 5s));
    EXPECT_TRUE(Silent(After.Stop()));
}

INSTANTIATE_TEST_SUITE_P(Signals, PlaySignalTest, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& Info) { return std::string(strsignal(Info.param)); });

// A process stopped in the middle of a step (SIGSTOP, as a debugger or a
// job control does; the machine going to sleep stops it likewise) goes on
// when it is continued, and nothing hangs. The steps are timed by the clock,
// so the stopped time counts toward the step it stopped: a stop longer than
// what the step had left ends that step as soon as the process runs again,
// and the next step then sounds for its whole length. The volume goes back
// at the end.
TEST(PlayStall, AStoppedStepGoesOnAndItsStoppedTimeCounts) {
    TScratch Scratch;
    TPulseServer Server("drvarden_stall");
    START_PULSE_SERVER(Server);
    const TVolumes Before = {20000, 40000};
    ASSERT_TRUE(Server.SetSinkVolumes(Before));
    constexpr auto Step = 3000ms;
    constexpr auto Stopped = 4000ms;
    TRunning Play({"play", "bx", "--step-ms", "3000"}, Scratch / "play.err");
    ASSERT_TRUE(Play.Started());
    std::string Inputs;
    for (int Try = 0; Try < 400 && !Play.Ended(); ++Try) {
        Server.Pactl("list sink-inputs", &Inputs);
        if (Inputs.find("Sink Input #") != std::string::npos)
            break;
        std::this_thread::sleep_for(25ms);
    }
    ASSERT_NE(Inputs.find("Sink Input #"), std::string::npos) << ReadText(Scratch / "play.err");
    std::this_thread::sleep_for(500ms);
    kill(Play.Pid(), SIGSTOP);
    std::this_thread::sleep_for(Stopped);
    EXPECT_EQ(Server.SinkVolumes(), Full);
    kill(Play.Pid(), SIGCONT);
    const auto Continued = std::chrono::steady_clock::now();
    const auto Status = Play.Wait(Step + 10s);
    const auto Took = std::chrono::steady_clock::now() - Continued;
    ASSERT_TRUE(Status.has_value()) << "the command did not end after it was continued";
    EXPECT_EQ(*Status, 0) << ReadText(Scratch / "play.err");
    // The second step sounded for its whole length, and the first one went
    // on for none of its stopped time: well under two steps after the stop.
    EXPECT_GE(Took, Step);
    EXPECT_LT(Took, Step + 1500ms) << "the stopped time did not count toward the first step";
    EXPECT_EQ(Server.SinkVolumes(), Before);
    const std::string Err = TestSupport::WithoutKeepAwakeNote(ReadText(Scratch / "play.err"));
    EXPECT_NE(Err.find("step 2 of 2: 3713HZ"), std::string::npos) << Err;
}

} // namespace
