// The tonegen command: renders a tone with the TToneGen component from a shell
// and exports it as a WAV file, plays it, or prints the fields of the image's
// header.
//
// Each option sets the component property of the same name, so the command
// gives exactly the bytes the component renders. Values outside a property's
// range are clamped as the component clamps them, with a warning; so are
// numbers too large for the type that holds them, and multiplied partial
// frequencies outside 20 to 20000 Hz. A partial that the component renders
// silent because of its own frequency gets a note. Input that cannot be used
// (an unknown option, a value that is not a number, a file that cannot be
// written) ends the command with a one-line message and status 2.
//
// The device volume is left alone unless the command plays: then, as the
// component does for its first instance, it is saved and set to full when the
// component is created, and put back when the command ends, also on Ctrl+C,
// SIGTERM or SIGHUP, which stop the sound first. A play that cannot reach a
// sound output ends the command with status 1.
//
// Here is the order of a run. The options and the usage text are in
// ToneGenOptions.cpp, the reading of their values in OptionValues.cpp, the
// messages in Diagnostics.cpp; the signal wait of a play is TInterruption
// (Interruption.h) and the check for a sound output SoundOutputProbe.h.
#include "ToneGenCommand.h"

#include "Diagnostics.h"
#include "Interruption.h"
#include "KeepAwake.h"
#include "SoundOutputProbe.h"
#include "ToneGen.h"
#include "ToneGenOptions.h"
#include "ToneRender.h"
#include "WaveImage.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ToneGenCli {

namespace {

constexpr int BadInput = 2;

// Partials are only known in full once every option has been read (the
// frequency and --no-multiplier may follow them), so their frequencies are
// checked here, by the rules the rendering applies to the component's own
// settings. Rows that do not sound for want of amplitude are not mentioned.
void ReportPartialFrequencies(const TToneGen& Gen) {
    const TToneSettings Settings = Gen.ToneSettings();
    const TVoicePlan Plan = PlanVoices(Settings);
    const std::uint32_t Rate = SampleRateOf(Gen.Quality());
    for (int K = 0; K < AMLevelCount; ++K) {
        const TToneVoice& Voice = Plan.Voices[static_cast<std::size_t>(K) + 1];
        if (Voice.Amplitude <= 0)
            continue;
        const std::string Partial = "partial " + std::to_string(K + 1) + ": ";
        const double Stored = Settings.AMFrequencies[K];
        if (Settings.UseMultiplier) {
            if ((Plan.ClampedPartials & (1u << K)) != 0)
                Warn(Partial + "frequency " + std::to_string(Settings.Frequency) + " x " +
                     Real(Stored) + " = " + Real(Settings.Frequency * Stored) +
                     " Hz is outside 20 to 20000; using " + std::to_string(Voice.Frequency));
            continue;
        }
        if (VoiceSounds(Voice, Rate))
            continue;
        std::string Why;
        if (Voice.Frequency <= 0)
            Why = Stored < 1.0 ? "below 1 Hz" : "above 32767 Hz";
        else
            Why = "above half the sample rate (" + std::to_string(Rate / 2) + " Hz)";
        Remark(Partial + "own frequency " + Real(Stored) + " Hz is " + Why +
               "; the partial is silent but keeps its share of the output");
    }
}

void PrintHeader(const TToneGen& Gen) {
    const TWaveHeaderFields H = ReadWaveHeaderFields(Gen.GetDataBuffer());
    std::printf("riff_size=%u\n", H.RiffSize);
    std::printf("format_tag=%u\n", H.FormatTag);
    std::printf("channels=%u\n", H.Channels);
    std::printf("sample_rate=%u\n", H.SampleRate);
    std::printf("bytes_per_second=%u\n", H.BytesPerSecond);
    std::printf("block_align=%u\n", H.BlockAlign);
    std::printf("bits_per_sample=%u\n", H.BitsPerSample);
    std::printf("data_size=%u\n", H.DataSize);
    std::printf("image_size=%d\n", Gen.WaveImageSize());
}

int Run(const std::vector<TGivenOption>& Options, TDeviceVolumeSwitch SwitchDeviceVolume) {
    const TRunRequest Request = RequestOf(Options);
    if (Request.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    const bool Plays = Request.Play || Request.Loop;
    if (Request.Volume && !Plays)
        Fail("--volume needs --play or --loop");
    // Only a play may touch the device volume.
    if (SwitchDeviceVolume != nullptr)
        SwitchDeviceVolume(Plays);
    std::unique_ptr<TInterruption> Interruption;
    if (Plays)
        Interruption = std::make_unique<TInterruption>();

    TToneGen Gen(nullptr);
    TToneTarget Tone(Gen);
    ApplyOptions(Options, Tone);

    ReportPartialFrequencies(Gen);
    if (!(Tone.Envelope ? Gen.PrepareADSR() : Gen.Prepare())) {
        std::fprintf(stderr, "tonegen: not enough memory for the tone\n");
        return 1;
    }
    if (Tone.Export && !Gen.ExportFile(Tone.ExportName))
        Fail("cannot write " + Quoted(Tone.ExportName));
    if (Plays) {
        if (!SoundOutputAvailable()) {
            std::fprintf(stderr, "tonegen: no sound output could be opened\n");
            return 1;
        }
        // The machine does not suspend by itself while the tone sounds.
        KeepAwake::SetUnavailableReport([](const std::string& Why) {
            std::fprintf(stderr, "tonegen: the machine may suspend while the tone plays: %s\n",
                         Why.c_str());
        });
        const KeepAwake::THold Awake({"tonegen", "Hang szól"});
        // The image is current: the play renders nothing before the sound
        // starts.
        Gen.SetLoop(Request.Loop);
        Gen.SetAsync(false);
        Tone.Envelope ? Gen.PlayADSR() : Gen.Play();
        if (Request.Loop) {
            Interruption->Wait();
            Gen.Stop();
            return 0;
        }
        if (const int Signal = Interruption->Signal(); Signal != 0) {
            Gen.Stop();
            return 128 + Signal;
        }
        return 0;
    }
    if (!Tone.Export)
        PrintHeader(Gen);
    return 0;
}

} // namespace

} // namespace ToneGenCli

int RunToneGen(int argc, char** argv, TDeviceVolumeSwitch SwitchDeviceVolume) {
    using namespace ToneGenCli;
    try {
        return Run(ReadOptions(argc, argv), SwitchDeviceVolume);
    } catch (const TBadInput& Bad) {
        std::fprintf(stderr, "tonegen: %s\n", Bad.Message.c_str());
        return BadInput;
    }
}
