// drvarden export: the files hold the oscillator bank's output over every
// step from program start, as other programs read them, and an existing
// file is replaced only by a complete new one.
#include "CommandRun.h"
#include "ProgramExport.h"
#include "RenderStream.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>

namespace {

using namespace DrVardenTest;

struct TExportRow {
    const char* Program;
    const char* Waveform;
    const char* Extension;
    unsigned StepMs;
};

void PrintTo(const TExportRow& Row, std::ostream* Out) {
    *Out << Row.Program << ' ' << Row.Waveform << ' ' << Row.Extension << ' ' << Row.StepMs;
}

std::uint8_t WaveformNamed(const std::string& Name) {
    return Name == "sine" ? DDFS::wfSine : DDFS::wfSquare;
}

class ExportFormatTest : public testing::TestWithParam<TExportRow> {};

// Both programs, both waveforms, both formats, with short steps; 333 ms is
// not a whole number of frames (14685.3), and both export and play take
// the whole frames below it.
TEST_P(ExportFormatTest, HoldsTheOscillatorBanksOutputOverEveryStep) {
    const TExportRow& R = GetParam();
    TScratch Scratch;
    const fs::path File = Scratch / (std::string("program.") + R.Extension);
    const TResult Result =
        RunCommand(Scratch, {"export", R.Program, "--waveform", R.Waveform, "--step-ms",
                             std::to_string(R.StepMs), File.string()});
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Result.Err, "") << "nothing but the file when stderr is not a terminal";

    const TProgram* Program = FindProgram(R.Program);
    ASSERT_NE(Program, nullptr);
    const std::uint64_t Frames = std::uint64_t{R.StepMs} * 44100 / 1000;
    const TFrames Want = OscillatorBank(Program->Steps, WaveformNamed(R.Waveform), Frames);
    const TFrames Got = DecodedBySox(File, Scratch / "decoded.raw");
    ASSERT_EQ(Got.size(), Want.size()) << "sox could not read it, or its length is not the steps'";
    const std::size_t At = FirstDifference(Got, Want);
    EXPECT_EQ(At, Got.size() / 2) << "differs from frame " << At << " (step " << At / Frames + 1
                                  << ")";

    if (std::string(R.Extension) == "wav" || std::string(R.Extension) == "WAV") {
        const std::string Bytes = ReadText(File);
        ASSERT_EQ(Bytes.size(), 44 + 2 * Want.size());
        EXPECT_EQ(Bytes.substr(0, 44),
                  CanonicalWavHeader(static_cast<std::uint32_t>(Want.size() / 2)));
    } else {
        EXPECT_EQ(ReadText(File).substr(0, 4), "fLaC");
    }
    // Only the file: no temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Scratch.Folder()), fs::directory_iterator()), 1);
}

const TExportRow ExportRows[] = {
    {"basic", "square", "wav", 250},  {"basic", "sine", "wav", 250},
    {"basic", "square", "flac", 250}, {"basic", "sine", "flac", 250},
    {"bx", "square", "wav", 500},     {"bx", "sine", "wav", 500},
    {"bx", "square", "flac", 500},    {"bx", "sine", "flac", 500},
    {"bx", "sine", "WAV", 333},       {"basic", "square", "Flac", 333},
};

INSTANTIATE_TEST_SUITE_P(Programs, ExportFormatTest, testing::ValuesIn(ExportRows),
                         [](const auto& Info) {
                             const TExportRow& R = Info.param;
                             return std::string(R.Program) + "_" + R.Waveform + "_" + R.Extension +
                                    "_" + std::to_string(R.StepMs) + "ms";
                         });

// The bx program at full length, 2 x 7938000 frames, in both formats: each
// file decoded by a program of its own format's makers (flac) or by sox, and
// compared with the bank over both whole steps.
TEST(ExportFullLength, BxProgramIsTwoWholeStepsOfTheOscillatorBank) {
    TScratch Scratch;
    const fs::path Wav = Scratch / "bx.wav";
    const fs::path Flac = Scratch / "bx.flac";
    ASSERT_EQ(RunCommand(Scratch, {"export", "bx", Wav.string()}).Status, 0);
    ASSERT_EQ(RunCommand(Scratch, {"export", "bx", Flac.string()}).Status, 0);
    const TFrames Want = OscillatorBank(BxProgram, DDFS::wfSquare, StepFrames);
    ASSERT_EQ(Want.size(), 2u * 2 * 7938000);

    const TFrames FromWav = DecodedBySox(Wav, Scratch / "wav.raw");
    ASSERT_EQ(FromWav.size(), Want.size());
    EXPECT_EQ(FirstDifference(FromWav, Want), Want.size() / 2);

    // flac's own decoder, and its check of the MD5 sum the file carries.
    const fs::path Raw = Scratch / "flac.raw";
    ASSERT_EQ(std::system(("flac -s -d --force-raw-format --endian=little --sign=signed -o " +
                           ShellQuoted(Raw.string()) + " " + ShellQuoted(Flac.string()))
                              .c_str()),
              0);
    const std::string Bytes = ReadText(Raw);
    ASSERT_EQ(Bytes.size(), 2 * Want.size());
    EXPECT_EQ(std::memcmp(Bytes.data(), Want.data(), Bytes.size()), 0);
    EXPECT_EQ(std::system(("flac -s -t " + ShellQuoted(Flac.string())).c_str()), 0);

    // sox's reading of the header agrees on the length and the format.
    const fs::path Info = Scratch / "info.txt";
    ASSERT_EQ(
        std::system(
            ("sox --i " + ShellQuoted(Wav.string()) + " >" + ShellQuoted(Info.string())).c_str()),
        0);
    const std::string Text = ReadText(Info);
    EXPECT_NE(Text.find("Channels       : 2"), std::string::npos) << Text;
    EXPECT_NE(Text.find("Sample Rate    : 44100"), std::string::npos) << Text;
    EXPECT_NE(Text.find("= 15876000 samples"), std::string::npos) << Text;
    EXPECT_NE(Text.find("16-bit Signed Integer PCM"), std::string::npos) << Text;
}

// Python's wave module, another reader we did not write, takes the file's
// header as a canonical one.
TEST(ExportReaders, PythonsWaveModuleReadsTheFile) {
    TScratch Scratch;
    const fs::path File = Scratch / "basic.wav";
    ASSERT_EQ(RunCommand(Scratch, {"export", "basic", "--step-ms", "100", File.string()}).Status,
              0);
    const fs::path Out = Scratch / "wave.txt";
    const std::string Script =
        "import sys, wave; w = wave.open(sys.argv[1]); "
        "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())";
    ASSERT_EQ(std::system(("/usr/bin/python3 -c " + ShellQuoted(Script) + " " +
                           ShellQuoted(File.string()) + " >" + ShellQuoted(Out.string()))
                              .c_str()),
              0);
    EXPECT_EQ(ReadText(Out), "2 2 44100 44100\n");
}

// --- Replacing a file ------------------------------------------------------

class ExportReplaceTest : public testing::Test {
protected:
    void SetUp() override {
        Old = Scratch / "old.wav";
        std::ofstream(Old) << OldText;
    }
    // The folder's entries, the file's own name left out.
    std::vector<std::string> Others() const {
        std::vector<std::string> Names;
        for (const auto& Entry : fs::directory_iterator(Scratch.Folder()))
            if (Entry.path() != Old)
                Names.push_back(Entry.path().filename().string());
        return Names;
    }

    TScratch Scratch;
    fs::path Old;
    const std::string OldText = "the file as it was";
};

// A write that fails midway (the file size limit stops it after a few
// blocks) leaves the old file as it was and nothing else behind.
TEST_F(ExportReplaceTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    for (const char* Name : {"old.wav", "old.flac"}) {
        Old = Scratch / Name;
        std::ofstream(Old) << OldText;
        const TResult Result = RunCommand(
            Scratch, {"export", "bx", "--waveform", "sine", "--step-ms", "20000", Old.string()},
            "trap '' XFSZ; ulimit -f 64; exec ");
        EXPECT_EQ(Result.Status, 2) << Name;
        EXPECT_EQ(Result.Err.rfind("drvarden: cannot write '" + Old.string() + "': ", 0), 0u)
            << Result.Err;
        EXPECT_EQ(ReadText(Old), OldText) << Name;
        fs::remove(Old);
        EXPECT_TRUE(fs::is_empty(Scratch.Folder())) << "left behind: " << Others().size();
    }
}

// A complete write replaces the file and keeps its permission bits.
TEST_F(ExportReplaceTest, ACompleteWriteReplacesTheFileKeepingItsMode) {
    ASSERT_EQ(chmod(Old.c_str(), 0640), 0);
    ASSERT_EQ(RunCommand(Scratch, {"export", "bx", "--step-ms", "10", Old.string()}).Status, 0);
    EXPECT_EQ(ReadText(Old).size(), 44u + 2 * 441 * 4);
    EXPECT_EQ(fs::status(Old).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(Others().empty());
}

// A symbolic link stays a link; the file it leads to is replaced.
TEST_F(ExportReplaceTest, ASymbolicLinkStaysAndItsTargetIsReplaced) {
    const fs::path Link = Scratch / "link.wav";
    fs::create_symlink("old.wav", Link);
    ASSERT_EQ(RunCommand(Scratch, {"export", "bx", "--step-ms", "10", Link.string()}).Status, 0);
    EXPECT_TRUE(fs::is_symlink(Link));
    EXPECT_EQ(ReadText(Old).size(), 44u + 2 * 441 * 4);
    EXPECT_EQ(Others(), std::vector<std::string>{"link.wav"});
}

} // namespace
