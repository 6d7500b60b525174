// The tonegen command as a user runs it: its exported files must be the
// component's image byte for byte, and bad input must end it with one line on
// stderr and status 2.
#include "FakeVolume.h"
#include "PulseServer.h"
#include "RunProgram.h"
#include "ToneGen.h"
#include "WaveImage.h"

#include <algorithm>
#include <cfloat>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TestSupport::ReadText;
using TestSupport::ShellQuoted;
using TestSupport::TResult;

// Gives each test its own empty folder, made before the test and removed after it, and runs the
// command with that folder handed to RunProgram. PULSE_SERVER is only set when the environment has
// none, so a test that starts its own server and exports its address is not overridden.
class CliTest : public testing::Test {
protected:
    void SetUp() override {
        // Assigning a freshly built TFakeVolumeDevice means nothing a previous test left in
        // FakeVolume carries into this one.
        FakeVolume = TFakeVolumeDevice{};
        // The command reaches no sound server but a test's own: a play that
        // goes wrong must never touch the volume of the user's output.
        if (std::getenv("PULSE_SERVER") == nullptr)
            setenv("PULSE_SERVER", "unix:/nonexistent/tonegen-test-native", 1);
        // mkdtemp replaces the six trailing X's in place, so the template must end with them and
        // be passed as writable storage. If it fails, ASSERT stops this SetUp and the test never
        // runs.
        std::string Template = (fs::temp_directory_path() / "tonegen-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(Template.data()), nullptr);
        // Taken after mkdtemp has rewritten the X's, so Folder names the folder that was actually
        // created.
        Folder = Template;
    }
    // Removes the folder and everything the command or the test wrote into it, whether the test
    // passed or failed.
    void TearDown() override { fs::remove_all(Folder); }

    TResult Run(const std::vector<std::string>& Args) {
        return TestSupport::RunProgram(TONEGEN_COMMAND, Args, Folder);
    }

    fs::path Folder;
};

// Args is what a user types. Configure makes the same settings on a TToneGen through its setters.
// Envelope picks PrepareADSR over Prepare. Warns says whether stderr must contain the word
// "warning".
struct TExportRow {
    const char* Name;
    std::vector<std::string> Args;
    std::function<void(TToneGen&)> Configure;
    bool Envelope;
    bool Warns;
};

// gtest prints this instead of the row's bytes, so a failing case shows its name and not the
// std::function inside it.
void PrintTo(const TExportRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

const TExportRow ExportRows[] = {
    {"Defaults", {}, [](TToneGen&) {}, false, false},
    {"EveryFormatOption",
     {"--frequency", "1000", "--duration", "250", "--waveform", "square", "--resolution", "8",
      "--quality", "lo", "--stereo"},
     [](TToneGen& G) {
         G.SetFrequency(1000);
         G.SetDuration(250);
         G.SetWaveform(tgSquare);
         G.SetResolution(tg8Bit);
         G.SetQuality(tgLoQ);
         G.SetStereo(true);
     },
     false,
     false},
    {"PartialsAndEnvelope",
     {"--partial", "1:30:1.5:triangle", "--partial", "8:20:3:noise", "--adsr", "10,5,20,50,30",
      "--waveform=sawtooth"},
     [](TToneGen& G) {
         // The --adsr values get no setter here, so the image only matches while 10, 5, 20, 50 and
         // 30 are what a fresh TToneGen already holds. Envelope makes the reference render with
         // PrepareADSR.
         G.SetAMParameter(tgAMLevel1, 30, 1.5f, tgTriangle);
         G.SetAMParameter(tgAMLevel8, 20, 3.0f, tgNoise);
         G.SetWaveform(tgSawtooth);
     },
     true,
     false},
    {"OwnPartialFrequencies",
     {"--no-multiplier", "--partial", "2:40:660.5:sawtooth", "--partial", "2:45:330:sine",
      "--waveform", "noise", "--duration", "15", "--quality", "lo"},
     [](TToneGen& G) {
         // Level 2 is given twice on the command line, and only the second (45, 330, sine) is set
         // here. The command must therefore let the later --partial for a level replace the
         // earlier one.
         G.SetAMUseMultiplier(false);
         G.SetAMParameter(tgAMLevel2, 45, 330.0f, tgSine);
         G.SetWaveform(tgNoise);
         G.SetDuration(15);
         G.SetQuality(tgLoQ);
     },
     false,
     false},
    {"StoredAmplitudeAbove100IsKept",
     {"--partial", "3:150:2:square"},
     [](TToneGen& G) { G.SetAMParameter(tgAMLevel3, 150, 2.0f, tgSquare); },
     false,
     false},
    {"ClampedLikeTheComponent",
     {"--frequency", "5", "--duration", "100000", "--adsr", "200,-1,20,50,30"},
     [](TToneGen& G) {
         // Each value out of range becomes its nearest bound: 5 Hz becomes 20, 100000 ms becomes
         // 32767, attack 200 becomes 100 and hold -1 becomes 0. Decay, sustain and release are
         // left unset, so they must equal the component's own.
         G.SetFrequency(20);
         G.SetDuration(32767);
         G.SetAttack(100);
         G.SetHold(0);
     },
     true,
     true},
    {"NumbersTooLargeForTheirTypeAreClamped",
     {"--frequency", "99999999999999999999999", "--partial", "1:10:1e39:sine"},
     [](TToneGen& G) {
         // The 23-digit integer fits no type and is clamped to 20000. 1e39 overflows a float and
         // becomes FLT_MAX, the 3.40282e+38 the message rows print. Both changes warn.
         G.SetFrequency(20000);
         G.SetAMParameter(tgAMLevel1, 10, FLT_MAX, tgSine);
     },
     false,
     true},
    // Note names in the order given: the second name is read in the octave
    // the first one left, and the partial's ratio is taken to the frequency
    // of that moment.
    {"NoteNames",
     {"--note", "<C", "--note", "D", "--partial", "2:50:1:sine", "--partial-note", "2:O5E",
      "--note", "A"},
     [](TToneGen& G) {
         G.SetFrequency(294); // D of octave 3
         G.SetAMParameter(tgAMLevel2, 50, 1.0f, tgSine);
         // The first --partial set level 2 to amplitude 50, ratio 1 and sine. --partial-note keeps
         // the amplitude and waveform and replaces only the ratio. At that moment the frequency is
         // 294, so O5E at 1319 Hz gives 1319 / 294 ≈ 4.4864, worked out in long double and then
         // narrowed to float.
         G.SetAMParameter(tgAMLevel2, 50, static_cast<float>(1319.0L / 294.0L), tgSine);
         G.SetFrequency(220); // A of octave 3
     },
     false,
     false},
    {"NoisePartialAboveHalfTheRate",
     {"--no-multiplier", "--quality", "lo", "--partial", "4:20:30000:noise"},
     [](TToneGen& G) {
         // At low quality the rate is 44100, so 30000 Hz is above half of it. A noise partial
         // still sounds there and is set as given, whereas a triangle there would be silenced (see
         // the message rows).
         G.SetAMUseMultiplier(false);
         G.SetQuality(tgLoQ);
         G.SetAMParameter(tgAMLevel4, 20, 30000.0f, tgNoise);
     },
     false,
     false},
};

class CliExportTest : public CliTest, public testing::WithParamInterface<TExportRow> {};

// Renders with the command and with the component, then compares the two images byte for byte.
TEST_P(CliExportTest, WritesTheComponentsImage) {
    const TExportRow& R = GetParam();
    const fs::path File = Folder / "tone.wav";
    std::vector<std::string> Args = R.Args;
    // --export is appended after the row's own options, so it is the last option the command
    // reads.
    Args.insert(Args.end(), {"--export", File.string()});
    const TResult Result = Run(Args);
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    // An export prints nothing on stdout. Without --export the header fields are printed instead.
    EXPECT_EQ(Result.Out, "");
    // Stderr mentions "warning" exactly when the row expects a value to have been changed, and in
    // no other case.
    EXPECT_EQ(Result.Err.find("warning") != std::string::npos, R.Warns) << Result.Err;

    TToneGen Gen(nullptr);
    R.Configure(Gen);
    ASSERT_TRUE(R.Envelope ? Gen.PrepareADSR() : Gen.Prepare());
    // The reference is the first WaveImageSize bytes of the data buffer, header included, which is
    // what the file must hold.
    const std::string Expected(reinterpret_cast<const char*>(Gen.GetDataBuffer()),
                               static_cast<std::size_t>(Gen.WaveImageSize()));
    const std::string Written = ReadText(File);
    // The sizes are checked on their own so that a length difference shows its two numbers.
    // EXPECT_TRUE on == keeps a content difference to one line instead of printing both binary
    // images.
    EXPECT_EQ(Written.size(), Expected.size());
    EXPECT_TRUE(Written == Expected) << "the file differs from the component's image";
}

// Names each case after its row, so a failure reads as, for example,
// Options/CliExportTest.WritesTheComponentsImage/NoteNames.
INSTANTIATE_TEST_SUITE_P(Options, CliExportTest, testing::ValuesIn(ExportRows),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// What the command says on stderr about values it had to change, and about
// partials that cannot sound; it still renders and exits 0.
struct TMessageRow {
    const char* Name;
    std::vector<std::string> Args;
    // Compared whole with EXPECT_EQ, so a changed wording, an extra line or a missing newline all
    // fail.
    const char* Err; // all of stderr
};

void PrintTo(const TMessageRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

// In the second row --partial comes before --frequency, yet the message multiplies by 30, so the
// range check uses the final frequency: 30 x 0.5 = 15 Hz, raised to 20. In the first row, 20000 x
// 4 = 80000 is lowered to 20000. In FloatOverflow the partial's ratio, already clamped to FLT_MAX,
// is multiplied by the default 440 Hz.
const TMessageRow MessageRows[] = {
    {"MultipliedPartialAboveTheRange",
     {"--frequency", "20000", "--partial", "1:50:4:sine"},
     "tonegen: warning: partial 1: frequency 20000 x 4 = 80000 Hz is outside 20 to 20000; "
     "using 20000\n"},
    {"MultipliedPartialBelowTheRange",
     {"--partial", "2:10:0.5:square", "--frequency", "30"},
     "tonegen: warning: partial 2: frequency 30 x 0.5 = 15 Hz is outside 20 to 20000; using "
     "20\n"},
    // The default rows have no amplitude: their 15 Hz is never heard.
    {"RowsWithoutAmplitudeAreNotMentioned", {"--frequency", "30"}, ""},
    {"OwnFrequencyBelow1Hz",
     {"--no-multiplier", "--partial", "3:20:0.5:sine"},
     "tonegen: note: partial 3: own frequency 0.5 Hz is below 1 Hz; the partial is silent but "
     "keeps its share of the output\n"},
    {"OwnFrequencyAbove32767Hz",
     {"--no-multiplier", "--partial", "3:20:40000:noise"},
     "tonegen: note: partial 3: own frequency 40000 Hz is above 32767 Hz; the partial is silent "
     "but keeps its share of the output\n"},
    {"OwnFrequencyAboveHalfTheRate",
     {"--no-multiplier", "--quality", "lo", "--partial", "4:20:30000:triangle"},
     "tonegen: note: partial 4: own frequency 30000 Hz is above half the sample rate (22050 "
     "Hz); the partial is silent but keeps its share of the output\n"},
    {"NoiseAboveHalfTheRateSounds",
     {"--no-multiplier", "--quality", "lo", "--partial", "4:20:30000:noise"},
     ""},
    {"IntegerTooLargeForAnyType",
     {"--frequency", "99999999999999999999999"},
     "tonegen: warning: --frequency 99999999999999999999999 is outside 20 to 20000; using "
     "20000\n"},
    {"NegativeIntegerTooLargeForAnyType",
     {"--duration=-99999999999999999999"},
     "tonegen: warning: --duration -99999999999999999999 is outside 10 to 32767; using 10\n"},
    {"FloatOverflow",
     {"--partial", "1:10:1e39:sine"},
     "tonegen: warning: --partial '1:10:1e39:sine' frequency 1e39 is too large for a 32-bit "
     "float; using 3.40282e+38\n"
     "tonegen: warning: partial 1: frequency 440 x 3.40282e+38 = 1.49724e+41 Hz is outside 20 "
     "to 20000; using 20000\n"},
    {"EnvelopeShares",
     {"--adsr", "200,-1,20,50,30"},
     "tonegen: warning: --adsr attack 200 is outside 0 to 100; using 100\n"
     "tonegen: warning: --adsr hold -1 is outside 0 to 100; using 0\n"},
};

class CliMessageTest : public CliTest, public testing::WithParamInterface<TMessageRow> {};

TEST_P(CliMessageTest, SaysWhatItChangedAndStillRenders) {
    const TResult Result = Run(GetParam().Args);
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Err, GetParam().Err);
    // No --export is given, so the printed header fields, data_size among them, show that the
    // command went on to render after its messages.
    EXPECT_NE(Result.Out.find("data_size="), std::string::npos) << Result.Out;
}

INSTANTIATE_TEST_SUITE_P(Inputs, CliMessageTest, testing::ValuesIn(MessageRows),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The printed numbers can be checked by hand. At 96000 frames per second, 2 channels of 1 byte
// make 192000 bytes per second and a block_align of 2. A data_size of 19200 is 0.1 s of that.
// riff_size is data_size + 36, and image_size is data_size + 76.
TEST_F(CliTest, WithoutExportPrintsTheHeaderFields) {
    const TResult Result = Run({"--stereo", "--resolution", "8"});
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Out, "riff_size=19236\n"
                          "format_tag=1\n"
                          "channels=2\n"
                          "sample_rate=96000\n"
                          "bytes_per_second=192000\n"
                          "block_align=2\n"
                          "bits_per_sample=8\n"
                          "data_size=19200\n"
                          "image_size=19276\n");
    EXPECT_EQ(Result.Err, "");
    // Without --export the command writes no file into its folder.
    EXPECT_TRUE(fs::is_empty(Folder));
}

// The named note as another program hears it: Python's wave module reads the
// file, and the rising zero crossings give the frequency.
TEST_F(CliTest, NoteCExportsA523HzToneThatOtherReadersRead) {
    const fs::path File = Folder / "c.wav";
    ASSERT_EQ(Run({"--note", "C", "--duration", "500", "--export", File.string()}).Status, 0);
    const fs::path Script = Folder / "frequency.py";
    // The script reads n frames as n little-endian 16-bit samples, which fits only a mono 16-bit
    // file. With any other layout unpack raises an error and the script exits nonzero. Each rising
    // crossing is placed between samples by linear interpolation, and the crossings' count minus
    // one over their span gives the frequency.
    std::ofstream(Script) << R"(import sys, wave, struct
w = wave.open(sys.argv[1])
rate, n = w.getframerate(), w.getnframes()
s = struct.unpack('<%dh' % n, w.readframes(n))
ups = [k - 1 + s[k - 1] / (s[k - 1] - s[k]) for k in range(1, n) if s[k - 1] < 0 <= s[k]]
print('%d %d %.2f' % (rate, n, (len(ups) - 1) * rate / (ups[-1] - ups[0])))
)";
    const fs::path Out = Folder / "frequency.txt";
    // Every path is shell-quoted because the temporary folder's name comes from mkdtemp. A nonzero
    // status means Python could not read the file as WAV.
    ASSERT_EQ(std::system(("python3 " + ShellQuoted(Script.string()) + " " +
                           ShellQuoted(File.string()) + " >" + ShellQuoted(Out.string()))
                              .c_str()),
              0);
    unsigned Rate = 0, Frames = 0;
    double Hz = 0;
    ASSERT_EQ(std::sscanf(ReadText(Out).c_str(), "%u %u %lf", &Rate, &Frames, &Hz), 3);
    EXPECT_EQ(Rate, 96000u);
    // A duration of 500 ms at the default 96000 frames per second is 48000 frames.
    EXPECT_EQ(Frames, 48000u);
    // 523 Hz is also the frequency the play test below gives TToneGen for --note C.
    EXPECT_NEAR(Hz, 523.0, 0.05);
    // sox reads it too.
    EXPECT_EQ(std::system(("sox " + ShellQuoted(File.string()) + " -n stat 2>/dev/null").c_str()),
              0);
}

TEST_F(CliTest, ExportsThroughAPipe) {
    const fs::path File = Folder / "piped.wav";
    // /dev/stdout here is a pipe, which cannot be seeked, so the command must write the image
    // front to back.
    const std::string Command = ShellQuoted(TONEGEN_COMMAND) +
                                " --waveform triangle --export /dev/stdout | cat >" +
                                ShellQuoted(File.string());
    // The shell reports the pipeline's status as cat's. It is the byte comparison below that shows
    // the command wrote the whole image.
    ASSERT_EQ(std::system(Command.c_str()), 0);
    TToneGen Gen(nullptr);
    Gen.SetWaveform(tgTriangle);
    ASSERT_TRUE(Gen.Prepare());
    EXPECT_TRUE(ReadText(File) == std::string(reinterpret_cast<const char*>(Gen.GetDataBuffer()),
                                              static_cast<std::size_t>(Gen.WaveImageSize())));
}

// Each entry includes its placeholder, so an option listed without the argument it takes fails as
// well.
TEST_F(CliTest, HelpDocumentsEveryOption) {
    const TResult Result = Run({"--help"});
    ASSERT_EQ(Result.Status, 0);
    for (const char* Option :
         {"--frequency HZ", "--note NAME", "--duration MS", "--waveform", "--resolution",
          "--quality", "--stereo", "--no-multiplier",
          "--partial LEVEL:AMPLITUDE:FREQUENCY:WAVEFORM", "--partial-note LEVEL:NAME",
          "--adsr A,H,D,S,R", "--export FILE", "--play", "--loop", "--volume LEFT,RIGHT", "--help"})
        EXPECT_NE(Result.Out.find(Option), std::string::npos) << Option;
}

struct TBadRow {
    const char* Name;
    std::vector<std::string> Args;
    // Only part of the line is matched, so the wording around it is free. The checks below still
    // fix the prefix and the single line.
    const char* Message; // part of the one line on stderr
};

void PrintTo(const TBadRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

const TBadRow BadRows[] = {
    {"UnknownOption", {"--loud"}, "unknown option '--loud'"},
    {"NotANumber", {"--frequency", "abc"}, "--frequency: 'abc' is not a number"},
    {"TrailingGarbage", {"--duration", "100ms"}, "--duration: '100ms' is not a number"},
    {"MissingValue", {"--frequency"}, "--frequency needs a value"},
    {"FlagWithValue", {"--stereo=yes"}, "--stereo takes no value"},
    {"UnknownWaveform", {"--waveform", "pulse"}, "--waveform: 'pulse' is not a waveform"},
    {"UnknownResolution", {"--resolution", "12"}, "--resolution: '12' is not 16 or 8"},
    {"UnknownQuality", {"--quality", "mid"}, "--quality: 'mid' is not hi or lo"},
    {"PartialLevelOutOfTable", {"--partial", "9:10:1:sine"}, "level 9 is not 1 to 8"},
    {"PartialFrequencyNotANumber", {"--partial", "1:10:fast:sine"}, "'fast' is not a number"},
    {"PartialNaN", {"--partial", "1:10:nan:sine"}, "'nan' is not a number"},
    {"PartialIncomplete", {"--partial", "1:10"}, "expected LEVEL:AMPLITUDE:FREQUENCY:WAVEFORM"},
    {"EnvelopeIncomplete", {"--adsr", "1,2,3"}, "expected A,H,D,S,R"},
    {"ExportIntoMissingFolder",
     {"--export", "/nonexistent-folder/tone.wav"},
     "cannot write '/nonexistent-folder/tone.wav'"},
    {"ExportOntoAFolder", {"--export", "/tmp"}, "cannot write '/tmp'"},
    {"ExportToAFullDevice", {"--export", "/dev/full"}, "cannot write '/dev/full'"},
    {"NoteOutOfRange",
     {"--note", "O9E"},
     "--note: 'O9E' is not a note name with a frequency from 20 to 20000 Hz"},
    {"NoteWithAnOctaveAfterTheLetter", {"--note", "A4"}, "--note: 'A4' is not a note name"},
    {"PartialNoteMalformed", {"--partial-note", "3:H"}, "'H' is not a note name"},
    {"PartialNoteLevelOutOfTable", {"--partial-note", "9:A"}, "level 9 is not 1 to 8"},
    {"PartialNoteWithoutLevel", {"--partial-note", "A"}, "expected LEVEL:NAME"},
    {"VolumeWithoutPlay", {"--volume", "50,50"}, "--volume needs --play or --loop"},
    {"VolumeIncomplete", {"--play", "--volume", "50"}, "expected LEFT,RIGHT"},
    {"BadNoteBeforePlay", {"--play", "--note", "X"}, "'X' is not a note name"},
};

class CliBadInputTest : public CliTest, public testing::WithParamInterface<TBadRow> {};

TEST_P(CliBadInputTest, ExitsWithStatus2AndOneLine) {
    const TResult Result = Run(GetParam().Args);
    // Status 2 is required for every bad-input row, whether an option could not be parsed or the
    // export file could not be written.
    EXPECT_EQ(Result.Status, 2);
    EXPECT_EQ(Result.Out, "");
    EXPECT_NE(Result.Err.find(GetParam().Message), std::string::npos) << Result.Err;
    // rfind with a start of 0 looks only at position 0, so the result is 0 only when stderr begins
    // with "tonegen: ".
    EXPECT_EQ(Result.Err.rfind("tonegen: ", 0), 0u) << Result.Err;
    // Exactly one newline: a second message, or a line without its ending, fails.
    EXPECT_EQ(std::count(Result.Err.begin(), Result.Err.end(), '\n'), 1) << Result.Err;
}

INSTANTIATE_TEST_SUITE_P(Inputs, CliBadInputTest, testing::ValuesIn(BadRows),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// --- Playing through a real sound server ----------------------------------

using TestSupport::TPulseCapture;
using TestSupport::TPulseServer;
using TVolumes = std::vector<std::uint32_t>;

// The recorded frames from the first one that is not silence on.
std::vector<std::int16_t> Sounding(const std::vector<std::int16_t>& Recorded) {
    // Steps over whole stereo frames, two samples at a time, while both samples are zero. For four
    // zero samples, First goes 0, 2, 4, and the result is empty. The loop test below relies on
    // that to tell all-silence from sound.
    std::size_t First = 0;
    while (First + 1 < Recorded.size() && Recorded[First] == 0 && Recorded[First + 1] == 0)
        First += 2;
    return {Recorded.begin() + static_cast<std::ptrdiff_t>(First), Recorded.end()};
}

std::vector<std::int16_t> SamplesOf(const TToneGen& Gen) {
    // The samples start right after the fixed-size header, and DataSize from the header says how
    // many bytes they take. An odd last byte is left out by Bytes / 2.
    const std::uint8_t* Data = Gen.GetDataBuffer() + WaveHeaderSize;
    const std::uint32_t Bytes = ReadWaveHeaderFields(Gen.GetDataBuffer()).DataSize;
    std::vector<std::int16_t> Samples(Bytes / 2);
    // memcpy copies into int16 storage without reading the buffer through an int16 pointer at an
    // offset that might not be aligned.
    std::memcpy(Samples.data(), Data, Samples.size() * 2);
    return Samples;
}

TEST_F(CliTest, PlaysTheToneToItsEndAndPutsTheVolumeBack) {
    TPulseServer Server("tonegen_cli_play");
    START_PULSE_SERVER(Server);
    // The two channels get different volumes so that a put-back that swapped or averaged them
    // would not pass.
    const TVolumes Before = {30000, 50000};
    ASSERT_TRUE(Server.SetSinkVolumes(Before));
    // Recording starts before the command, so the tone's first frames are in the capture.
    TPulseCapture Capture(Server);
    std::string Error;
    ASSERT_TRUE(Capture.Start(&Error)) << Error;

    // 16-bit stereo at 44100 Hz: the sink passes it unchanged at full volume.
    const TResult Result =
        Run({"--note", "C", "--duration", "300", "--quality", "lo", "--stereo", "--play"});
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    // Only what WithoutKeepAwakeNote takes out may appear on stderr.
    EXPECT_EQ(TestSupport::WithoutKeepAwakeNote(Result.Err), "");
    // Checked as soon as the command has returned, so the volume must have been put back before it
    // exited.
    EXPECT_EQ(Server.SinkVolumes(), Before) << "the saved volume is put back exactly";
    // Lets the last frames played pass through the monitor before the capture stops, so a short
    // recording here does not look like a play cut short.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<std::int16_t> Heard = Sounding(Capture.Stop());

    TToneGen Gen(nullptr);
    Gen.SetFrequency(523);
    Gen.SetDuration(300);
    Gen.SetQuality(tgLoQ);
    Gen.SetStereo(true);
    ASSERT_TRUE(Gen.Prepare());
    // Built with the same settings the command's options give: C as 523 Hz, low quality and
    // stereo, with 16 bits as the default.
    const std::vector<std::int16_t> Want = SamplesOf(Gen);
    ASSERT_GE(Heard.size(), Want.size()) << "the play returned before its end was heard";
    // The tone starts with a zero sample, which the search for the first
    // sound skips: compare from the second frame on.
    std::size_t Offset = 0;
    while (Offset + 1 < Want.size() && Want[Offset] == 0 && Want[Offset + 1] == 0)
        Offset += 2;
    // Heard may go on past the tone, with silence after it, so only its first Want.size() - Offset
    // samples are compared.
    EXPECT_TRUE(
        std::equal(Want.begin() + static_cast<std::ptrdiff_t>(Offset), Want.end(), Heard.begin()))
        << "the sound heard is not the tone's samples";
}

// The user makes another output the default while a tone plays: the command
// puts the volume back into the output it set to full, not into the new
// default, which keeps its own.
TEST_F(CliTest, PlaysAndPutsTheVolumeBackIntoTheFirstOutputWhenTheDefaultMoves) {
    TPulseServer Server("tonegen_cli_play");
    START_PULSE_SERVER(Server);
    const TVolumes Before = {30000, 50000};
    // 36045 on both channels sets the second output apart from both Before and full volume, so a
    // put-back into the wrong output shows.
    const TVolumes Other = {36045, 36045};
    ASSERT_TRUE(Server.SetSinkVolumes(Before));
    ASSERT_TRUE(Server.AddSink("headphones"));
    ASSERT_TRUE(Server.SetSinkVolumes("headphones", Other));

    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        execl(TONEGEN_COMMAND, "tonegen", "--duration", "2000", "--quality", "lo", "--stereo",
              "--play", static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit leaves without running the test process's exit
        // handlers inside the child.
        _exit(127);
    }
    bool AtFull = false;
    // Polls for up to 100 × 20 ms = 2 s for the first output to reach 65536, the server's full
    // volume, on both channels. This shows the command has started to play before the default
    // moves.
    for (int Try = 0; Try < 100 && !AtFull; ++Try) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        AtFull = Server.SinkVolumes() == TVolumes{65536, 65536};
    }
    EXPECT_TRUE(Server.SetDefaultSink("headphones"));
    int Status = 0;
    // Waits up to 1000 × 10 ms = 10 s for a tone of 2000 ms. The command is killed and reaped
    // below if it is still running, so no child outlives the test.
    for (int Waited = 0; Waited < 1000 && waitpid(Child, &Status, WNOHANG) == 0; ++Waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(Child, &Status, WNOHANG) == 0) {
        kill(Child, SIGKILL);
        waitpid(Child, &Status, 0);
        FAIL() << "the command did not end";
    }
    // Checked after the child has been reaped, so a failure here leaves no process behind.
    EXPECT_TRUE(AtFull) << "the command never set full volume";
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    EXPECT_EQ(Server.SinkVolumes(), Before);
    EXPECT_EQ(Server.SinkVolumes("headphones"), Other);
}

// Ctrl+C (and the other ends a terminal brings) stops a looped tone and puts
// the device volume back, into the output it was read from, though the user
// has made another output the default meanwhile.
class CliLoopTest : public CliTest, public testing::WithParamInterface<int> {};

TEST_P(CliLoopTest, LoopsUntilASignalThenStopsAndPutsTheVolumeBack) {
    const int Signal = GetParam();
    TPulseServer Server("tonegen_cli_loop");
    START_PULSE_SERVER(Server);
    const TVolumes Before = {20000, 40000};
    const TVolumes Other = {36045, 36045};
    ASSERT_TRUE(Server.SetSinkVolumes(Before));
    ASSERT_TRUE(Server.AddSink("headphones"));
    ASSERT_TRUE(Server.SetSinkVolumes("headphones", Other));
    TPulseCapture Capture(Server);
    std::string Error;
    ASSERT_TRUE(Capture.Start(&Error)) << Error;

    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        // --volume 50,25 asks for half of full on the left and a quarter on the right, which the
        // checks on During rely on.
        execl(TONEGEN_COMMAND, "tonegen", "--loop", "--duration", "100", "--quality", "lo",
              "--stereo", "--volume", "50,25", static_cast<char*>(nullptr));
        _exit(127);
    }
    // A 100 ms tone heard for more than a second is repeating.
    const bool Repeated = Capture.WaitForFrames(44100 * 3 / 2, std::chrono::seconds(10));
    // Read while the loop is known to be playing, before the signal could let the command put the
    // volume back.
    const TVolumes During = Server.SinkVolumes();
    EXPECT_TRUE(Server.SetDefaultSink("headphones"));
    // The default output has just moved, so the command must put the volume back into the output
    // it read it from, not into the new default.
    kill(Child, Signal);
    int Status = 0;
    // Allows up to 500 × 10 ms = 5 s for the command to end after the signal.
    for (int Waited = 0; Waited < 500 && waitpid(Child, &Status, WNOHANG) == 0; ++Waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(Child, &Status, WNOHANG) == 0) {
        kill(Child, SIGKILL);
        waitpid(Child, &Status, 0);
        FAIL() << "the command did not end on the signal";
    }
    ASSERT_TRUE(Repeated);
    // A normal exit shows the command caught the signal. A default action would end it by the
    // signal, and WTERMSIG names which one.
    ASSERT_TRUE(WIFEXITED(Status)) << "ended by signal " << WTERMSIG(Status);
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    EXPECT_EQ(Server.SinkVolumes(), Before);
    EXPECT_EQ(Server.SinkVolumes("headphones"), Other);
    // While it looped, the sink was at the asked share of full volume.
    ASSERT_EQ(During.size(), 2u);
    // Right below left follows from 25 below 50. Left below 65536 shows the share was applied and
    // not full volume.
    EXPECT_LT(During[1], During[0]);
    EXPECT_LT(During[0], 65536u);

    // The sound has stopped: what is recorded now is silence.
    const std::vector<std::int16_t> All = Capture.Stop();
    // A fresh capture, started after the command has ended, must record 4410 frames (0.1 s) of
    // nothing but zeros.
    TPulseCapture After(Server);
    ASSERT_TRUE(After.Start(&Error)) << Error;
    ASSERT_TRUE(After.WaitForFrames(4410, std::chrono::seconds(5)));
    const std::vector<std::int16_t> Tail = After.Stop();
    EXPECT_TRUE(std::all_of(Tail.begin(), Tail.end(), [](std::int16_t V) { return V == 0; }));
    // The first capture did hold sound, so the silence afterwards is the tone stopping and not a
    // monitor that never worked.
    EXPECT_FALSE(Sounding(All).empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, CliLoopTest, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& Info) { return std::string(strsignal(Info.param)); });

// A looping command, started with Variables added to its environment, until
// Check has looked at the server while it plays.
void WhileItLoops(const TPulseServer& Server, std::vector<std::string> Variables,
                  const std::function<void()>& Check) {
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        // putenv keeps the pointer rather than a copy. Variables is this call's own copy, so the
        // strings stay valid in the child until execl replaces it.
        for (std::string& Variable : Variables)
            putenv(Variable.data());
        execl(TONEGEN_COMMAND, "tonegen", "--loop", "--duration", "200", "--quality", "lo",
              "--stereo", "--volume", "1,1", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string Inputs;
    // Polls for up to 200 × 25 ms = 5 s until the server lists a sink input. Check runs even if
    // none appeared, and its own expectations then fail.
    for (int Try = 0; Try < 200 && Inputs.find("Sink Input #") == std::string::npos; ++Try) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        Server.Pactl("list sink-inputs", &Inputs);
    }
    Check();
    // SIGTERM ends the loop, and the blocking wait reaps the child whether or not Check passed.
    kill(Child, SIGTERM);
    int Status = 0;
    waitpid(Child, &Status, 0);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "status " << Status;
}

// The sound server lists the stream under the program's name and icon, with
// the media role of an audio tool, on each driver SDL may pick: its own
// PulseAudio and PipeWire drivers, and ALSA through the server's plugin.
class CliDriverTest : public CliTest, public testing::WithParamInterface<const char*> {};

TEST_P(CliDriverTest, LoopsAsAStreamThatSaysWhoItIs) {
    TPulseServer Server("tonegen_cli_driver");
    START_PULSE_SERVER(Server);
    const std::string Driver = GetParam();
    // Checked once the server is up, since Kind reports which kind of server was started.
    if (Driver == "pipewire" && Server.Kind() != TestSupport::TServerKind::PipeWire)
        GTEST_SKIP() << "SDL's PipeWire driver needs a PipeWire server";
    // SDL reads SDL_AUDIODRIVER from the environment, so the child is started with the driver
    // under test.
    WhileItLoops(Server, {"SDL_AUDIODRIVER=" + Driver}, [&] {
        // A stream of PipeWire's own is listed a moment before its
        // properties are (seen under ThreadSanitizer's slowness).
        std::string Inputs;
        // An ASSERT failing inside the lambda returns only from the lambda, so WhileItLoops still
        // stops and reaps the child. The loop waits up to 100 × 30 ms = 3 s for media.role to
        // appear.
        for (int Try = 0; Try < 100; ++Try) {
            ASSERT_TRUE(Server.Pactl("list sink-inputs", &Inputs));
            if (Inputs.find("media.role") != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        // The closing quote makes the match end the value at "tonegen", so a longer name
        // containing it does not pass.
        EXPECT_NE(Inputs.find("tonegen\""), std::string::npos) << Inputs;
        EXPECT_NE(Inputs.find("application.icon_name = \"hu.drvarden.DrVardenFree\""),
                  std::string::npos)
            << Inputs;
        EXPECT_NE(Inputs.find("media.role = \"production\""), std::string::npos) << Inputs;
    });
}

// The pipewire case is skipped, not failed, on a server that is not PipeWire.
INSTANTIATE_TEST_SUITE_P(Drivers, CliDriverTest, testing::Values("pulseaudio", "pipewire", "alsa"),
                         [](const auto& Info) { return std::string(Info.param); });

// A user's own PULSE_LATENCY_MSEC, found in the environment at the start, is
// what the command asks the server for.
TEST_F(CliTest, LoopsWithTheUsersOwnLatency) {
    TPulseServer Server("tonegen_cli_latency");
    START_PULSE_SERVER(Server);
    // The variable is added to the child's environment before exec, so the command finds it when
    // it starts.
    WhileItLoops(Server, {"PULSE_LATENCY_MSEC=1000"}, [&] {
        const long long Want = Server.HeldForLatencyUs(1000);
        // The stream's buffer latency is read for up to 3 s and must reach at least what
        // HeldForLatencyUs gives for the 1000 ms asked for.
        EXPECT_GE(Server.StreamBufferLatencyUs(Want, std::chrono::seconds(3)), Want);
    });
}

} // namespace
