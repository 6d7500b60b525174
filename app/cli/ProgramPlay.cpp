#include "ProgramPlay.h"

#include "Bass.h"
#include "KeepAwake.h"
#include "Progress.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace DrVarden {

namespace {

using TClock = std::chrono::steady_clock;

// The frames a step has left to sound. Set by the main thread while no
// stream exists, then read and counted down on the audio thread only.
std::uint64_t StepFramesLeft = 0;

// The step's stream: the signal's frames for the step's own length, then
// silence for what the stream is asked for beyond them until the step is
// stopped. Runs on the audio thread: no allocation, no lock.
DWORD StepStream(TStreamHandle, void* Buffer, DWORD Length, void* User) {
    const DWORD Frames = Length / 4;
    const DWORD Sounding = StepFramesLeft < Frames ? static_cast<DWORD>(StepFramesLeft) : Frames;
    auto* Samples = static_cast<std::int16_t*>(Buffer);
    static_cast<TProgramSignal*>(User)->Render(Samples, Sounding);
    std::memset(Samples + 2 * std::size_t{Sounding}, 0, std::size_t{Frames - Sounding} * 4);
    StepFramesLeft -= Sounding;
    return Length;
}

// The main window's box on one line: the message and the code of the call
// that failed, read directly after it.
std::string BassFailure(const char* Message) {
    return std::string(Message) + " (error code: " + std::to_string(BASS_ErrorGetCode()) + ")";
}

} // namespace

TPlayResult PlayProgram(const TPlayRequest& Request,
                        const ToneGenCli::TInterruption& Interruption) {
    TFixedProgramSignal Signal(Request.Program->Steps, Request.Waveform,
                               std::uint64_t{Request.StepMs} * ProgramRate / 1000, Request.StepMs);
    return PlaySignal(Signal, Interruption);
}

TPlayResult PlaySignal(TProgramSignal& Signal, const ToneGenCli::TInterruption& Interruption) {
    const std::size_t Steps = Signal.StepCount();
    std::uint64_t ProgramMsLeft = Signal.TotalMs();
    TStatusLine Line;
    TPlayResult Result;
    // The machine does not suspend by itself from the first step's start to
    // the program's end, however it ends.
    KeepAwake::SetUnavailableReport([](const std::string& Why) {
        std::fprintf(stderr, "drvarden: the machine may suspend while the program plays: %s\n",
                     Why.c_str());
    });
    const KeepAwake::THold Awake({"drvarden", "Frekvenciaprogram szól"});

    for (std::size_t K = 0; K < Steps && Result.Failure.empty(); ++K) {
        if (!BASS_Init(-1, ProgramRate, 0, nullptr, nullptr)) {
            Result.Failure = BassFailure("BASS.dll nem töltődött be!");
            break;
        }
        // No stream exists now, so the audio thread reads none of these.
        Signal.BeginStep(K);
        StepFramesLeft = Signal.StepFrames(K);
        const TStreamHandle Stream = BASS_StreamCreate(ProgramRate, 2, 0, StepStream, &Signal);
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
        const std::uint64_t StepMs = Signal.StepMs(K);
        const auto End = Start + std::chrono::milliseconds(StepMs);
        const std::string Head = "step " + std::to_string(K + 1) + " of " + std::to_string(Steps) +
                                 ": " + Signal.StepText(K);
        ProgramMsLeft -= StepMs;
        const std::uint64_t AfterMs = ProgramMsLeft;
        if (!Line.OnTerminal())
            TStatusLine::Print(Head + ", " + Clock(StepMs) + "; " + Clock(AfterMs + StepMs) +
                               " left in the program");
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
    }
    Line.Finish();
    Signal.End();
    return Result;
}

} // namespace DrVarden
