// Our programs side by side on a private sound server, as a user runs them:
// the window, `tonegen --loop` and `drvarden play`, started one after the
// other and ended in each order, by the signals a terminal or the session
// sends or killed outright. Whatever the order, the output ends at the volume
// it had before the first one started, exactly.
#include "PulseServer.h"
#include "Scratch.h"
#include "SharedVolume.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TestSupport::TScratch;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TestSupport::TPulseServer;
using TVolumes = std::vector<std::uint32_t>;

constexpr std::uint32_t Full = 65536;
const TVolumes Before = {26214, 19661}; // 40 % and 30 %

enum class TKind { Window, ToneGen, DrVarden };
// How a process ends: as Ctrl+C or the session ends it (SIGINT for the
// commands, SIGTERM for the window), or killed outright.
enum class TEnd { Signal, Kill };

const char* NameOf(TKind Kind) {
    return Kind == TKind::Window ? "window" : Kind == TKind::ToneGen ? "tonegen" : "drvarden";
}

// One of our programs, started with the test's runtime folder.
class TProcess {
public:
    TProcess(TKind Kind, const fs::path& Runtime) : FKind(Kind) {
        FPid = fork();
        if (FPid != 0)
            return;
        setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const int Quiet = ::open("/dev/null", O_WRONLY);
        dup2(Quiet, 1);
        switch (Kind) {
        case TKind::Window:
            execl(DRVARDEN_PROGRAM, "DrVardenFree", static_cast<char*>(nullptr));
            break;
        case TKind::ToneGen:
            execl(TONEGEN_PROGRAM, "tonegen", "--frequency", "440", "--loop",
                  static_cast<char*>(nullptr));
            break;
        case TKind::DrVarden:
            execl(DRVARDEN_COMMAND, "drvarden", "play", "bx", static_cast<char*>(nullptr));
            break;
        }
        _exit(127);
    }
    ~TProcess() {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }
    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;

    pid_t Pid() const { return FPid; }
    TKind Kind() const { return FKind; }

    // Ends the process and waits for it; its exit status, or -1 when a
    // signal ended it or it did not end within ten seconds.
    int End(TEnd How) {
        if (How == TEnd::Kill)
            kill(FPid, SIGKILL);
        else
            kill(FPid, FKind == TKind::Window ? SIGTERM : SIGINT);
        int Status = 0;
        pid_t Done = 0;
        for (int K = 0; K < 1000 && (Done = waitpid(FPid, &Status, WNOHANG)) == 0; ++K)
            std::this_thread::sleep_for(10ms);
        if (Done == 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, &Status, 0);
        }
        FPid = -1;
        return Done != 0 && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }

private:
    TKind FKind;
    pid_t FPid = -1;
};

// The processes the shared record names as holding an output.
std::vector<pid_t> Holders(const fs::path& Runtime) {
    std::ifstream In(Runtime / "drvarden" / "volume");
    std::stringstream Text;
    Text << In.rdbuf();
    std::vector<pid_t> Pids;
    if (const auto Entries = SharedVolume::Parse(Text.str()))
        for (const auto& Entry : *Entries)
            for (const auto& Holder : Entry.Holders)
                Pids.push_back(Holder.Pid);
    return Pids;
}

struct TStep {
    int Process; // index in the order started
    TEnd How;
};

struct TOrderRow {
    const char* Name;
    std::vector<TKind> Started;
    std::vector<TStep> Ended;
    // Processes started once the ones before them have all ended or been
    // killed: a later run on the same output, after a stale record.
    std::vector<TKind> StartedAfter;
};

void PrintTo(const TOrderRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class ProcessesVolume : public testing::TestWithParam<TOrderRow> {};

TEST_P(ProcessesVolume, TheVolumeBeforeTheFirstIsBackAfterTheLast) {
    const TOrderRow& Row = GetParam();
    TPulseServer Server("processes_volume");
    START_PULSE_SERVER(Server);
    ASSERT_TRUE(Server.SetSinkVolumes(Before));
    TScratch Runtime;

    const auto StartHolding = [&](std::vector<std::unique_ptr<TProcess>>& Into, TKind Kind) {
        Into.push_back(std::make_unique<TProcess>(Kind, Runtime.Folder()));
        const pid_t Pid = Into.back()->Pid();
        const auto Deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < Deadline) {
            const auto Now = Holders(Runtime.Folder());
            if (std::find(Now.begin(), Now.end(), Pid) != Now.end() &&
                Server.SinkVolumes() == TVolumes{Full, Full})
                return true;
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << NameOf(Kind) << " did not take the output within 15 s";
        return false;
    };

    std::vector<std::unique_ptr<TProcess>> Running;
    for (const TKind Kind : Row.Started)
        ASSERT_TRUE(StartHolding(Running, Kind));
    for (std::size_t K = 0; K < Row.Ended.size(); ++K) {
        const TStep& Step = Row.Ended[K];
        TProcess& Process = *Running[static_cast<std::size_t>(Step.Process)];
        const int Status = Process.End(Step.How);
        // A loop is played until Ctrl+C, so that ends it as asked (0); a
        // program cut short says so (128 + SIGINT).
        if (Step.How == TEnd::Signal) {
            EXPECT_EQ(Status, Process.Kind() == TKind::DrVarden ? 130 : 0)
                << NameOf(Process.Kind()) << " ended";
        }
        const bool LastLive =
            K + 1 == Row.Ended.size() && Row.StartedAfter.empty() && Step.How == TEnd::Signal;
        EXPECT_EQ(Server.SinkVolumes(), LastLive ? Before : (TVolumes{Full, Full}))
            << "after " << NameOf(Process.Kind()) << " ended, step " << K + 1;
    }
    std::vector<std::unique_ptr<TProcess>> Later;
    for (const TKind Kind : Row.StartedAfter)
        ASSERT_TRUE(StartHolding(Later, Kind));
    for (auto& Process : Later)
        Process->End(TEnd::Signal);
    EXPECT_EQ(Server.SinkVolumes(), Before);
    EXPECT_TRUE(Holders(Runtime.Folder()).empty());
}

constexpr TKind W = TKind::Window;
constexpr TKind T = TKind::ToneGen;
constexpr TKind D = TKind::DrVarden;
constexpr TEnd S = TEnd::Signal;
constexpr TEnd K = TEnd::Kill;

const TOrderRow OrderRows[] = {
    {"WindowThenToneGenFirstEndsFirst", {W, T}, {{0, S}, {1, S}}, {}},
    {"WindowThenToneGenLaterEndsFirst", {W, T}, {{1, S}, {0, S}}, {}},
    {"ToneGenThenDrVardenFirstEndsFirst", {T, D}, {{0, S}, {1, S}}, {}},
    {"ToneGenThenDrVardenLaterEndsFirst", {T, D}, {{1, S}, {0, S}}, {}},
    {"ThreeEnding012", {W, T, D}, {{0, S}, {1, S}, {2, S}}, {}},
    {"ThreeEnding021", {W, T, D}, {{0, S}, {2, S}, {1, S}}, {}},
    {"ThreeEnding102", {W, T, D}, {{1, S}, {0, S}, {2, S}}, {}},
    {"ThreeEnding120", {W, T, D}, {{1, S}, {2, S}, {0, S}}, {}},
    {"ThreeEnding201", {W, T, D}, {{2, S}, {0, S}, {1, S}}, {}},
    {"ThreeEnding210", {W, T, D}, {{2, S}, {1, S}, {0, S}}, {}},
    {"FirstKilledWhileTheOtherRuns", {W, T}, {{0, K}, {1, S}}, {}},
    {"LaterKilledWhileTheFirstRuns", {T, W}, {{1, K}, {0, S}}, {}},
    // The only holder killed: its record stays, and the next program on
    // the output puts back the volume from before, not the full volume the
    // killed one left.
    {"StaleRecordOfAKilledProgram", {D}, {{0, K}}, {T}},
};

INSTANTIATE_TEST_SUITE_P(Orders, ProcessesVolume, testing::ValuesIn(OrderRows),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
