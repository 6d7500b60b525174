// The record our processes share the saved volume of an output by: real
// processes (forked from the test) hold and let go of an output whose
// "device" is a file, in every order of ending, killed outright among them;
// what is put back at the end must be the volume found before the first one
// began.
#include "SharedVolume.h"

#include "Scratch.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using TestSupport::TScratch;

namespace fs = std::filesystem;
using SharedVolume::TEntry;
using SharedVolume::THolder;
using SharedVolume::TRecord;

std::string ReadText(const fs::path& Path) {
    std::ifstream In(Path);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

void WriteText(const fs::path& Path, const std::string& Text) {
    std::ofstream(Path) << Text;
}

// A process of ours on an output whose volume is the file Device: it holds
// the output, sets it to "full" (as the tone generator does), and at the
// word of the test lets go of it, or is killed without letting go.
class THolderProcess {
public:
    THolderProcess(const fs::path& Folder, const fs::path& Device) {
        int ToChild[2], FromChild[2];
        if (pipe(ToChild) != 0 || pipe(FromChild) != 0)
            return;
        FPid = fork();
        if (FPid == 0) {
            close(ToChild[1]);
            close(FromChild[0]);
            TRecord Record(Folder.string());
            const auto Volume = Record.Hold("sink", [&]() -> std::optional<std::string> {
                const std::string Now = ReadText(Device);
                return Now.empty() ? std::nullopt : std::optional<std::string>(Now);
            });
            if (Volume)
                WriteText(Device, "full");
            const std::string Said = Volume.value_or("-") + "\n";
            if (write(FromChild[1], Said.data(), Said.size()) < 0)
                _exit(3);
            char Word = 0;
            if (read(ToChild[0], &Word, 1) == 1 && Word == 'r' && Volume)
                Record.Release("sink", *Volume, [&](const std::string& Saved) {
                    WriteText(Device, Saved);
                    return true;
                });
            _exit(0);
        }
        close(ToChild[0]);
        close(FromChild[1]);
        FTo = ToChild[1];
        FFrom = FromChild[0];
        std::string Line;
        char C;
        while (read(FFrom, &C, 1) == 1 && C != '\n')
            Line += C;
        FGiven = Line;
    }
    ~THolderProcess() {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        if (FTo >= 0)
            close(FTo);
        if (FFrom >= 0)
            close(FFrom);
    }

    // The volume Hold gave it ("-" for none).
    const std::string& Given() const { return FGiven; }

    void Release() { End('r'); }
    void Kill() {
        kill(FPid, SIGKILL);
        End(0);
    }

private:
    void End(char Word) {
        if (Word != 0 && write(FTo, &Word, 1) != 1)
            ADD_FAILURE() << "the holder is gone";
        int Status = 0;
        waitpid(FPid, &Status, 0);
        FPid = -1;
    }

    pid_t FPid = -1;
    int FTo = -1;
    int FFrom = -1;
    std::string FGiven;
};

class SharedVolumeTest : public testing::Test {
protected:
    void SetUp() override { WriteText(Device(), "40%"); }
    fs::path Folder() const { return Scratch.Folder() / "drvarden"; }
    fs::path Device() const { return Scratch.Folder() / "device"; }
    std::string DeviceVolume() const { return ReadText(Device()); }
    bool RecordExists() const { return fs::exists(Folder() / "volume"); }

    TScratch Scratch;
};

// Three processes start one after the other and end in each of the six
// orders, the last one also killed instead of letting go in a second round
// (then the record keeps the volume, and the next process to come puts it
// back when it ends): the volume found before the first is back at the end,
// every holder having been given it.
TEST_F(SharedVolumeTest, TheLastToLetGoPutsBackTheFirstVolumeInEveryOrder) {
    std::vector<int> Order = {0, 1, 2};
    do {
        SCOPED_TRACE(::testing::Message() << "ending order " << Order[0] << Order[1] << Order[2]);
        WriteText(Device(), "40%");
        std::vector<std::unique_ptr<THolderProcess>> Holders;
        for (int K = 0; K < 3; ++K) {
            Holders.push_back(std::make_unique<THolderProcess>(Folder(), Device()));
            EXPECT_EQ(Holders.back()->Given(), "40%");
            EXPECT_EQ(DeviceVolume(), "full");
        }
        for (std::size_t K = 0; K < Order.size(); ++K) {
            Holders[Order[K]]->Release();
            EXPECT_EQ(DeviceVolume(), K + 1 < Order.size() ? "full" : "40%") << "after " << K + 1;
        }
        EXPECT_FALSE(RecordExists());
    } while (std::next_permutation(Order.begin(), Order.end()));
}

// Holders killed outright (SIGKILL, a crash) before, between and after the
// others: the live ones go on sharing, the last live one puts the volume
// back, and when every holder died, the record keeps the volume for the next
// process, which puts it back and not the full volume it finds.
TEST_F(SharedVolumeTest, DeadHoldersAreDroppedAndTheirVolumeIsNotLost) {
    {
        THolderProcess First(Folder(), Device());
        THolderProcess Second(Folder(), Device());
        First.Kill();
        EXPECT_EQ(DeviceVolume(), "full");
        THolderProcess Third(Folder(), Device());
        EXPECT_EQ(Third.Given(), "40%");
        Second.Release();
        EXPECT_EQ(DeviceVolume(), "full");
        Third.Release();
        EXPECT_EQ(DeviceVolume(), "40%");
    }
    {
        THolderProcess Only(Folder(), Device());
        Only.Kill();
        EXPECT_EQ(DeviceVolume(), "full");
        EXPECT_TRUE(RecordExists()); // the stale record of a process that is gone
        THolderProcess Next(Folder(), Device());
        EXPECT_EQ(Next.Given(), "40%");
        Next.Release();
        EXPECT_EQ(DeviceVolume(), "40%");
        EXPECT_FALSE(RecordExists());
    }
}

// The record and its folder are the user's alone; a record that cannot be
// read counts as absent, and the process that finds the volume then still
// puts back its own.
TEST_F(SharedVolumeTest, AnUnreadableRecordCountsAsAbsent) {
    THolderProcess Holder(Folder(), Device());
    struct stat Info {};
    ASSERT_EQ(stat(Folder().c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((Folder() / "volume").c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0600u);
    EXPECT_NE(ReadText(Folder() / "volume").find("\t40%25\t"), std::string::npos);

    WriteText(Folder() / "volume", "not a record\n");
    THolderProcess Later(Folder(), Device());
    EXPECT_EQ(Later.Given(), "full"); // found as it is: nothing tells it otherwise
    Later.Release();
    EXPECT_EQ(DeviceVolume(), "full");
    Holder.Release(); // its output is no longer known: it puts back its own
    EXPECT_EQ(DeviceVolume(), "40%");
}

// Without a runtime folder each process keeps what it found to itself.
TEST_F(SharedVolumeTest, WithoutARuntimeFolderEachProcessKeepsItsOwn) {
    const char* Saved = getenv("XDG_RUNTIME_DIR");
    const std::string Kept = Saved != nullptr ? Saved : "";
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(TRecord().Folder(), "");
    setenv("XDG_RUNTIME_DIR", Scratch.Folder().c_str(), 1);
    EXPECT_EQ(TRecord().Folder(), Folder().string());
    if (Saved != nullptr)
        setenv("XDG_RUNTIME_DIR", Kept.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");

    // A folder that is not ours to use (a file stands in its place).
    WriteText(Folder(), "");
    TRecord Blocked(Folder().string());
    const auto Given = Blocked.Hold("sink", [] { return std::optional<std::string>("40%"); });
    EXPECT_EQ(Given, "40%");
    std::string PutBack;
    Blocked.Release("sink", "40%", [&](const std::string& Volume) {
        PutBack = Volume;
        return true;
    });
    EXPECT_EQ(PutBack, "40%");
}

TEST(SharedVolumeRecord, ReadsBackWhatItWritesAndRefusesAnythingElse) {
    const std::vector<TEntry> Entries = {
        {"unix:/run/user/1000/pulse/native alsa_output.pci-0000_00_1f.3.analog-stereo",
         "front-left,front-right 26214 39321",
         {{1234, 5678}, {99, 1}}},
        {"a\ttab, a % and a\nline end", "mono 65536", {}},
    };
    const std::string Text = SharedVolume::Format(Entries);
    EXPECT_EQ(SharedVolume::Parse(Text), Entries);
    EXPECT_EQ(SharedVolume::Parse("drvarden-volume 1\n"), std::vector<TEntry>{});

    const char* Bad[] = {
        "",
        "drvarden-volume 1",                                         // torn: no line end
        "drvarden-volume 2\n",                                       // another format
        "drvarden-volume 1\nsink\tmono 1\t12:34",                    // torn last line
        "drvarden-volume 1\nsink\tmono 1\n",                         // a field missing
        "drvarden-volume 1\nsink\tmono 1\t12:34\textra\n",           // a field too many
        "drvarden-volume 1\nsink\tmono 1\t12\n",                     // a holder without its start
        "drvarden-volume 1\nsink\tmono 1\t0:1\n",                    // no process 0
        "drvarden-volume 1\nsink\tmono 1\t-5:1\n",                   // a negative number
        "drvarden-volume 1\nsink\tmono 1\t99999999999:1\n",          // beyond a process number
        "drvarden-volume 1\nsink\tmono 1\t1:2,\n",                   // an empty holder
        "drvarden-volume 1\n\tmono 1\t1:2\n",                        // no output
        "drvarden-volume 1\nsink\t\t1:2\n",                          // no volume
        "drvarden-volume 1\nsi%4Bnk\tmono 1\t1:2\n",                 // an unknown escape
        "drvarden-volume 1\nsink\tmono 1\t1:2\nsink\tmono 2\t3:4\n", // one output twice
    };
    for (const char* Text : Bad)
        EXPECT_EQ(SharedVolume::Parse(Text), std::nullopt) << Text;
}

TEST(SharedVolumeRecord, TellsALiveProcessFromADeadOneOrALaterOneOfTheSameNumber) {
    const THolder Me = SharedVolume::Self();
    EXPECT_EQ(Me.Pid, getpid());
    EXPECT_GT(Me.Started, 0u);
    EXPECT_TRUE(SharedVolume::Alive(Me));
    EXPECT_FALSE(SharedVolume::Alive(THolder{Me.Pid, Me.Started + 1}));
    const pid_t Child = fork();
    if (Child == 0)
        _exit(0);
    waitpid(Child, nullptr, 0);
    EXPECT_FALSE(SharedVolume::Alive(THolder{Child, 1}));
    EXPECT_FALSE(SharedVolume::Alive(THolder{0, 0}));
}

} // namespace
