#include "ProgramPlay.h"

#include "Bass.h"
#include "KeepAwake.h"
#include "Progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace DrVarden {

namespace {

using TClock = std::chrono::steady_clock;

// The steps a stream sounds, one after the other: set by the main thread
// while no stream exists, then read and changed on the audio thread only.
struct TStreamSteps {
    TProgramSignal* Signal = nullptr;
    std::size_t Step = 0;         // the step sounding
    std::size_t End = 0;          // the step after the stream's last one
    std::uint64_t FramesLeft = 0; // of the step sounding
};
TStreamSteps StreamSteps;

// The stream: the signal's frames, each step's own length of them, step
// after step up to the stream's last; then silence for what the stream is
// asked for beyond them until it is stopped. Runs on the audio thread: no
// allocation, no lock (a step's start is arithmetic only).
DWORD StepStream(TStreamHandle, void* Buffer, DWORD Length, void*) {
    const DWORD Frames = Length / 4;
    auto* Samples = static_cast<std::int16_t*>(Buffer);
    TStreamSteps& S = StreamSteps;
    DWORD Done = 0;
    while (Done < Frames) {
        if (S.FramesLeft == 0) {
            if (S.Step + 1 >= S.End)
                break;
            S.Signal->BeginStep(++S.Step);
            S.FramesLeft = S.Signal->StepFrames(S.Step);
        }
        const DWORD Sounding =
            S.FramesLeft < Frames - Done ? static_cast<DWORD>(S.FramesLeft) : Frames - Done;
        S.Signal->Render(Samples + 2 * std::size_t{Done}, Sounding);
        Done += Sounding;
        S.FramesLeft -= Sounding;
    }
    std::memset(Samples + 2 * std::size_t{Done}, 0, std::size_t{Frames - Done} * 4);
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

    // The fixed programs open the sound output for each step, as the main
    // window does; a program file sounds all its steps in one stream, so
    // that a step goes on into the next without a gap.
    for (std::size_t K = 0; K < Steps && Result.Failure.empty() && Result.Signal == 0;) {
        const std::size_t End = Signal.OneStream() ? Steps : K + 1;
        if (!BASS_Init(-1, ProgramRate, 0, nullptr, nullptr)) {
            Result.Failure = BassFailure("BASS.dll nem töltődött be!");
            break;
        }
        // No stream exists now, so the audio thread reads none of these.
        Signal.BeginStep(K);
        StreamSteps = {&Signal, K, End, Signal.StepFrames(K)};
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
        // Each step of the stream lasts its length by the clock, from the
        // stream's start.
        const auto Start = TClock::now();
        std::uint64_t StreamMs = 0;
        for (; K < End; ++K) {
            const std::uint64_t StepMs = Signal.StepMs(K);
            StreamMs += StepMs;
            const auto StepEnd = Start + std::chrono::milliseconds(StreamMs);
            const std::string Head = "step " + std::to_string(K + 1) + " of " +
                                     std::to_string(Steps) + ": " + Signal.StepText(K);
            ProgramMsLeft -= StepMs;
            const std::uint64_t AfterMs = ProgramMsLeft;
            if (!Line.OnTerminal())
                TStatusLine::Print(Head + ", " + Clock(StepMs) + "; " + Clock(AfterMs + StepMs) +
                                   " left in the program");
            for (;;) {
                if ((Result.Signal = Interruption.Signal()) != 0)
                    break;
                const auto Now = TClock::now();
                if (Now >= StepEnd)
                    break;
                // Rounded up, so that the clock shows 0:00 only at the end.
                const auto LeftMs = static_cast<std::uint64_t>(
                    std::chrono::ceil<std::chrono::seconds>(StepEnd - Now).count() * 1000);
                Line.Show(Head + "   step " + Clock(LeftMs) + " left, program " +
                          Clock(AfterMs + LeftMs) + " left");
                std::this_thread::sleep_for(
                    std::min<TClock::duration>(StepEnd - Now, std::chrono::milliseconds(20)));
            }
            if (Result.Signal != 0)
                break;
        }
        BASS_Stop();
        BASS_Free();
    }
    Line.Finish();
    Signal.End();
    return Result;
}

} // namespace DrVarden
