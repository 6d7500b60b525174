// The export library alone, on every system: the files it writes hold the
// oscillator bank's frames, under any UTF-8 name, and it leaves the renderer
// as it found it.
#include "BankFrames.h"
#include "ProgramExport.h"
#include "RenderStream.h"
#include "Scratch.h"
#include "Utf8Path.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace DrVardenTest;
using TestSupport::ReadBytes;
using TestSupport::TScratch;
namespace fs = std::filesystem;
using TestSupport::FromUtf8;
using TestSupport::Utf8;

// Both programs and both waveforms, in a folder and under a name outside
// ASCII, with a step that is not a whole number of frames (14685.3 frames).
TEST(ExportLibrary, AWavFileIsTheCanonicalHeaderAndTheBanksFrames) {
    TScratch Scratch;
    ASSERT_FALSE(Scratch.Folder().empty());
    const fs::path Folder = Scratch.Folder() / FromUtf8("Felhasználók");
    fs::create_directory(Folder);
    const std::uint64_t Frames = 333 * 44100 / 1000;
    for (const char* Name : {"basic", "bx"})
        for (const std::uint8_t Waveform : {DDFS::wfSquare, DDFS::wfSine}) {
            const TProgram* Program = FindProgram(Name);
            ASSERT_NE(Program, nullptr);
            const fs::path File = Folder / FromUtf8("próba.wav");
            ASSERT_EQ(DrVarden::ExportProgram(Utf8(File), {Program->Steps, Waveform, Frames,
                                                           DrVarden::TFileFormat::Wav}),
                      "")
                << Name;
            const TFrames Want = OscillatorBank(Program->Steps, Waveform, Frames);
            const std::string Bytes = ReadBytes(File);
            ASSERT_EQ(Bytes.size(), 44 + 2 * Want.size()) << Name;
            EXPECT_EQ(Bytes.substr(0, 44),
                      CanonicalWavHeader(static_cast<std::uint32_t>(Want.size() / 2)));
            TFrames Got(Want.size());
            for (std::size_t K = 0; K < Got.size(); ++K)
                Got[K] = static_cast<std::int16_t>(static_cast<std::uint8_t>(Bytes[44 + 2 * K]) |
                                                   static_cast<std::uint8_t>(Bytes[44 + 2 * K + 1])
                                                       << 8);
            EXPECT_EQ(FirstDifference(Got, Want), Want.size() / 2) << Name << " " << int{Waveform};
        }
    // The file replaced the one before it each time, and nothing else is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()), 1);
}

// The export leaves the renderer's waveform source as it found it, and the
// oscillators where the program's last step left them: DDFS::PhaseAfter, which
// play uses to start each step, gives the same.
TEST(ExportLibrary, LeavesTheWaveformSourceAndThePhaseOfTheProgramsEnd) {
    TScratch Scratch;
    class TOther : public TWaveformSource {
    public:
        std::uint8_t SelectedWaveform() const override { return DDFS::wfSine; }
    } Other;
    WaveformSource = &Other;
    const std::uint64_t Frames = 12345;
    const std::string Error = DrVarden::ExportProgram(
        (Scratch / "p.flac").string(),
        {BasicProgram, DDFS::wfSquare, Frames, DrVarden::TFileFormat::Flac});
    EXPECT_EQ(Error, "");
    EXPECT_EQ(WaveformSource, &Other);
    WaveformSource = nullptr;
    std::uint32_t Left = 0, Right = 22050;
    for (const TProgramStep& Step : BasicProgram) {
        Left = DDFS::PhaseAfter(Left, DDFS::RoundedPhaseStep(Step.Frequency), Frames);
        Right = DDFS::PhaseAfter(Right, DDFS::RoundedPhaseStep(Step.Frequency), Frames);
    }
    EXPECT_EQ(DDFS::PhaseAccumulators[1], Left);
    EXPECT_EQ(DDFS::PhaseAccumulators[9], Right);
}

TEST(ExportLibrary, ReportsProgressUpToTheWholeProgram) {
    TScratch Scratch;
    std::vector<std::uint64_t> Seen;
    std::uint64_t Whole = 0;
    const std::string Error = DrVarden::ExportProgram(
        (Scratch / "p.wav").string(), {BxProgram, DDFS::wfSine, 300000, DrVarden::TFileFormat::Wav},
        [&](std::uint64_t Done, std::uint64_t Total) {
            Seen.push_back(Done);
            Whole = Total;
        });
    EXPECT_EQ(Error, "");
    EXPECT_EQ(Whole, 600000u);
    ASSERT_FALSE(Seen.empty());
    EXPECT_TRUE(std::is_sorted(Seen.begin(), Seen.end()));
    EXPECT_EQ(Seen.back(), 600000u);
}

} // namespace
