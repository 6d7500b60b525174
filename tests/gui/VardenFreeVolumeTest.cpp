// The main window's tone generator on the real device volume of a private
// sound server: full volume from the start, and exactly the saved volume
// back when the program ends, by "Kilépés" or by a signal, into the output
// it was read from, even when the user has made another output the default
// in the meantime (that one keeps its own volume).
#include "Application.h"
#include "FakeBass.h"
#include "GuiTestSupport.h"
#include "PulseServer.h"
#include "TerminationSignals.h"
#include "Unit3.h"
#include "VardenFree.h"
#include "info.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TestSupport::TPulseServer;
using TVolumes = std::vector<std::uint32_t>;

constexpr std::uint32_t Full = 65536;
// The second output, and its volume, which the program never changes.
constexpr const char* Headphones = "headphones";
const TVolumes HeadphonesVolume = {36045, 30000};

// Ended idle by "Kilépés", and in the middle of a step by SIGTERM; the
// second output becomes the default while the program runs, where asked.
struct TEndRow {
    const char* Name;
    bool DuringAStep;
    bool SwitchOutput;
};

void PrintTo(const TEndRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class VardenFreeVolume : public testing::TestWithParam<TEndRow> {};

TEST_P(VardenFreeVolume, FullFromTheStartAndTheSavedVolumeBackAtTheEnd) {
    const TEndRow& Row = GetParam();
    TPulseServer Server("vardenfree_volume");
    START_PULSE_SERVER(Server);
    ASSERT_TRUE(Server.AddSink(Headphones));
    ASSERT_TRUE(Server.SetSinkVolumes(Headphones, HeadphonesVolume));
    const TVolumes Before = {21000, 43210};
    ASSERT_TRUE(Server.SetSinkVolumes(Before));
    FakeBass::Reset();
    {
        GuiTest::TExitRequestCleaner Cleaner;
        auto App = std::make_unique<TApplication>();
        TTerminationSignals Signals;
        App->CreateForm(Form1);
        App->CreateForm(Form2);
        App->CreateForm(Form3);
        EXPECT_EQ(Server.SinkVolumes(), (TVolumes{Full, Full}));
        bool Ended = false;
        const auto End = [&] {
            if (Row.SwitchOutput) {
                EXPECT_TRUE(Server.SetDefaultSink(Headphones));
            }
            Ended = true;
            if (Row.DuringAStep) {
                EXPECT_TRUE(Form3->IsModal());
                std::raise(SIGTERM);
            } else {
                GuiTest::Click(Form1->Button4);
            }
        };
        if (Row.DuringAStep) {
            Form3->OnShow = [&](TComponent*) { GuiTest::Later(End, 100); };
            GuiTest::Later([] { GuiTest::Click(Form1->Button6); });
        } else {
            GuiTest::Later(End);
        }
        App->Run();
        Form3->OnShow = nullptr;
        EXPECT_TRUE(Ended);
        EXPECT_EQ(Server.SinkVolumes(), (TVolumes{Full, Full})) << "still the program's until exit";
    }
    EXPECT_EQ(Server.SinkVolumes(), Before);
    EXPECT_EQ(Server.SinkVolumes(Headphones), HeadphonesVolume);
    FakeBass::Reset();
}

INSTANTIATE_TEST_SUITE_P(Ends, VardenFreeVolume,
                         testing::Values(TEndRow{"KilepesIdle", false, false},
                                         TEndRow{"KilepesIdleAfterTheDefaultMoved", false, true},
                                         TEndRow{"SigtermDuringAStepAfterTheDefaultMoved", true,
                                                 true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The program itself, ended as a terminal or a session ends it.
class VardenFreeSignal : public testing::TestWithParam<int> {};

// The program itself, started and waited for by the test.
class TProgramRun {
public:
    bool Start() {
        FChild = fork();
        if (FChild == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            execl(DRVARDEN_PROGRAM, "DrVardenFree", static_cast<char*>(nullptr));
            _exit(127);
        }
        return FChild > 0;
    }
    void Signal(int Number) const { kill(FChild, Number); }
    // The exit status, or a description of how it ended otherwise.
    std::string Wait() {
        int Status = 0;
        pid_t Done = 0;
        for (int Waited = 0; Waited < 1000 && (Done = waitpid(FChild, &Status, WNOHANG)) == 0;
             ++Waited)
            std::this_thread::sleep_for(10ms);
        if (Done == 0) {
            kill(FChild, SIGKILL);
            waitpid(FChild, &Status, 0);
            return "did not end";
        }
        if (!WIFEXITED(Status))
            return std::string("ended by ") + strsignal(WTERMSIG(Status));
        return "exit status " + std::to_string(WEXITSTATUS(Status));
    }

private:
    pid_t FChild = -1;
};

bool WaitForFullVolume(const TPulseServer& Server) {
    for (int Try = 0; Try < 200; ++Try) {
        if (Server.SinkVolumes() == TVolumes{Full, Full})
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Two more termination signals while the program puts the volume back (held
// up by a server that does not answer for a while) do not cut its exit
// short: the volume still comes back exactly.
TEST(VardenFreeExit, FurtherSignalsDuringTheExitDoNotCutItShort) {
    TPulseServer Server("vardenfree_signal");
    START_PULSE_SERVER(Server);
    const TVolumes Before = {12345, 54321};
    ASSERT_TRUE(Server.SetSinkVolumes(Before));
    TProgramRun Program;
    ASSERT_TRUE(Program.Start());
    ASSERT_TRUE(WaitForFullVolume(Server)) << "the program never set full volume";
    std::this_thread::sleep_for(300ms);
    Server.Freeze();
    Program.Signal(SIGTERM);
    std::this_thread::sleep_for(10ms);
    Program.Signal(SIGTERM);
    std::this_thread::sleep_for(100ms);
    Program.Signal(SIGINT);
    std::this_thread::sleep_for(300ms);
    Server.Thaw();
    EXPECT_EQ(Program.Wait(), "exit status 0");
    EXPECT_EQ(Server.SinkVolumes(), Before);
}

TEST_P(VardenFreeSignal, PutsTheSavedVolumeBack) {
    TPulseServer Server("vardenfree_signal");
    START_PULSE_SERVER(Server);
    const TVolumes Before = {12345, 54321};
    ASSERT_TRUE(Server.SetSinkVolumes(Before));
    ASSERT_TRUE(Server.AddSink(Headphones));
    ASSERT_TRUE(Server.SetSinkVolumes(Headphones, HeadphonesVolume));

    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(DRVARDEN_PROGRAM, "DrVardenFree", static_cast<char*>(nullptr));
        _exit(127);
    }
    const bool AtFull = WaitForFullVolume(Server);
    // Past the creation of the windows: the message loop runs. The user
    // then makes the second output the default.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Server.SetDefaultSink(Headphones));
    kill(Child, GetParam());
    int Status = 0;
    pid_t Done = 0;
    for (int Waited = 0; Waited < 1000 && (Done = waitpid(Child, &Status, WNOHANG)) == 0; ++Waited)
        std::this_thread::sleep_for(10ms);
    if (Done == 0) {
        kill(Child, SIGKILL);
        waitpid(Child, &Status, 0);
        FAIL() << "the program did not end on the signal";
    }
    EXPECT_TRUE(AtFull) << "the program never set full volume";
    ASSERT_TRUE(WIFEXITED(Status)) << "ended by signal " << WTERMSIG(Status);
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    EXPECT_EQ(Server.SinkVolumes(), Before);
    EXPECT_EQ(Server.SinkVolumes(Headphones), HeadphonesVolume);
}

INSTANTIATE_TEST_SUITE_P(Signals, VardenFreeSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& Info) { return std::string(strsignal(Info.param)); });

} // namespace
