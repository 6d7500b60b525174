#include "ProgramPlay.h"

#include "Bass.h"
#include "DDFS.h"
#include "FixedWaveform.h"
#include "KeepAwake.h"
#include "Progress.h"
#include "RenderStream.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace DrVarden {

namespace {

using TClock = std::chrono::steady_clock;

// The oscillator channels RenderStream reads (left, right).
constexpr std::uint8_t LeftChannel = 1;
constexpr std::uint8_t RightChannel = 9;

// The frames a step has left to sound. Set by the main thread while no
// stream exists, then read and counted down on the audio thread only.
std::uint64_t StepFramesLeft = 0;

// The step's stream: RenderStream for the step's own frames, then silence
// for what the stream is asked for beyond them until the step is stopped.
// Runs on the audio thread: no allocation, no lock.
DWORD StepStream(TStreamHandle Handle, void* Buffer, DWORD Length, void* User) {
    const DWORD Frames = Length / 4;
    const DWORD Sounding = StepFramesLeft < Frames ? static_cast<DWORD>(StepFramesLeft) : Frames;
    RenderStream(Handle, Buffer, Sounding * 4, User);
    std::memset(static_cast<std::int16_t*>(Buffer) + 2 * std::size_t{Sounding}, 0,
                std::size_t{Frames - Sounding} * 4);
    StepFramesLeft -= Sounding;
    return Length;
}

// The main window's box on one line: the message and the code of the call
// that failed, read directly after it.
std::string BassFailure(const char* Message) {
    return std::string(Message) + " (error code: " + std::to_string(BASS_ErrorGetCode()) + ")";
}

std::string Frequencies(const TProgramStep& Step) {
    char Heard[48];
    std::snprintf(Heard, sizeof Heard, "%.3Lf Hz", DDFS::SoundingFrequency(Step.Frequency));
    return std::string(Step.Text) + "HZ (" + Heard + ")";
}

} // namespace

TPlayResult PlayProgram(const TPlayRequest& Request,
                        const ToneGenCli::TInterruption& Interruption) {
    const auto Steps = Request.Program->Steps;
    const std::uint64_t Frames = std::uint64_t{Request.StepMs} * ProgramRate / 1000;
    const std::uint64_t ProgramMs = std::uint64_t{Request.StepMs} * Steps.size();
    TFixedWaveform Source(Request.Waveform);
    WaveformSource = &Source;
    DDFS::Initialise();
    TStatusLine Line;
    TPlayResult Result;
    // The machine does not suspend by itself from the first step's start to
    // the program's end, however it ends.
    KeepAwake::SetUnavailableReport([](const std::string& Why) {
        std::fprintf(stderr, "drvarden: the machine may suspend while the program plays: %s\n",
                     Why.c_str());
    });
    const KeepAwake::THold Awake({"drvarden", "Frekvenciaprogram szól"});

    for (std::size_t K = 0; K < Steps.size() && Result.Failure.empty(); ++K) {
        const TProgramStep& Step = Steps[K];
        const std::uint32_t Left = DDFS::PhaseAccumulators[LeftChannel];
        const std::uint32_t Right = DDFS::PhaseAccumulators[RightChannel];
        if (!BASS_Init(-1, ProgramRate, 0, nullptr, nullptr)) {
            Result.Failure = BassFailure("BASS.dll nem töltődött be!");
            break;
        }
        // No stream exists now, so the audio thread reads none of these.
        CurrentFrequency = Step.Frequency;
        OutputGain = 1.0L;
        StepFramesLeft = Frames;
        const TStreamHandle Stream = BASS_StreamCreate(ProgramRate, 2, 0, StepStream, nullptr);
        if (Stream == 0) {
            Result.Failure = BassFailure("User-Stream kann nicht angelegt werden!");
            BASS_Free();
            break;
        }
        if (!BASS_ChannelPlay(Stream, 0)) {
            Result.Failure = BassFailure("Wiedergabe kann nicht gestartet werden.");
            BASS_Free();
            break;
        }
        const auto Start = TClock::now();
        const auto End = Start + std::chrono::milliseconds(Request.StepMs);
        const std::string Head = "step " + std::to_string(K + 1) + " of " +
                                 std::to_string(Steps.size()) + ": " + Frequencies(Step);
        const std::uint64_t AfterMs = ProgramMs - std::uint64_t{Request.StepMs} * (K + 1);
        if (!Line.OnTerminal())
            TStatusLine::Print(Head + ", " + Clock(Request.StepMs) + "; " +
                               Clock(AfterMs + Request.StepMs) + " left in the program");
        for (;;) {
            if ((Result.Signal = Interruption.Signal()) != 0)
                break;
            const auto Now = TClock::now();
            if (Now >= End)
                break;
            // Rounded up, so that the clock shows 0:00 only at the end.
            const auto LeftMs = static_cast<std::uint64_t>(
                std::chrono::ceil<std::chrono::seconds>(End - Now).count() * 1000);
            Line.Show(Head + "   step " + Clock(LeftMs) + " left, program " +
                      Clock(AfterMs + LeftMs) + " left");
            std::this_thread::sleep_for(
                std::min<TClock::duration>(End - Now, std::chrono::milliseconds(20)));
        }
        BASS_Stop();
        BASS_Free();
        if (Result.Signal != 0)
            break;
        // The step's own length moves the phase, also when the stream was
        // stopped before it had rendered all of it.
        DDFS::PhaseAccumulators[LeftChannel] =
            DDFS::PhaseAfter(Left, DDFS::RoundedPhaseStep(Step.Frequency), Frames);
        DDFS::PhaseAccumulators[RightChannel] =
            DDFS::PhaseAfter(Right, DDFS::RoundedPhaseStep(Step.Frequency), Frames);
    }
    Line.Finish();
    WaveformSource = nullptr;
    return Result;
}

} // namespace DrVarden
