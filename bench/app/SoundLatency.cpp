// How soon a listener hears a step, and how soon the sound stops, on each
// sound server: the program's start of a step (BASS_Init, BASS_StreamCreate
// with RenderStream, BASS_ChannelPlay) to its first frame at the sink, and
// "Leállítás" (BASS_Stop and BASS_Free) to the last. The sink's monitor is
// recorded in this process; a frame counts as heard when the recording has
// received it, so the figures include the recorder's own few milliseconds.
//
//   bench_sound_latency [--rounds N] [--server pulseaudio|pipewire|both]
#include "Bass.h"
#include "DDFS.h"
#include "PulseServer.h"
#include "RenderStream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using TestSupport::TServerKind;

class TSquare : public TWaveformSource {
public:
    std::uint8_t SelectedWaveform() const override { return DDFS::wfSquare; }
};

struct TRound {
    double StartMs = -1; // play to the first frame heard
    double StopMs = -1;  // stop to the last frame heard
};

// When the recording had received each number of frames: (time, frames).
using TArrivals = std::vector<std::pair<TClock::time_point, std::size_t>>;

TClock::time_point ArrivalOf(const TArrivals& Arrivals, std::size_t Frame) {
    for (const auto& [When, Frames] : Arrivals)
        if (Frames > Frame)
            return When;
    return Arrivals.back().first;
}

bool Sounding(const std::vector<std::int16_t>& S, std::size_t Frame) {
    return S[2 * Frame] != 0 || S[2 * Frame + 1] != 0;
}

// Polls the recording every millisecond until Until.
void Watch(TestSupport::TPulseCapture& Capture, TClock::time_point Until, TArrivals& Arrivals) {
    while (TClock::now() < Until) {
        Arrivals.emplace_back(TClock::now(), Capture.Frames());
        std::this_thread::sleep_for(1ms);
    }
}

bool Measure(TServerKind Kind, int Rounds, std::vector<TRound>& Out) {
    TestSupport::TPulseServer Server("latency", 2, "", Kind);
    std::string Error;
    if (!Server.Start(&Error)) {
        std::fprintf(stderr, "%s: %s\n", TestSupport::ServerKindName(Kind), Error.c_str());
        return false;
    }
    TSquare Square;
    WaveformSource = &Square;
    OutputGain = 1.0L;
    for (int Round = 0; Round < Rounds; ++Round) {
        TestSupport::TPulseCapture Capture(Server);
        if (!Capture.Start(&Error, 10)) {
            std::fprintf(stderr, "%s\n", Error.c_str());
            return false;
        }
        std::this_thread::sleep_for(300ms);
        TArrivals Arrivals;
        Arrivals.emplace_back(TClock::now(), Capture.Frames());
        const std::size_t Before = Capture.Frames();

        CurrentFrequency = 2128.0L;
        if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
            std::fprintf(stderr, "BASS_Init failed: %d\n", BASS_ErrorGetCode());
            return false;
        }
        const TStreamHandle Stream = BASS_StreamCreate(44100, 2, 0, RenderStream, nullptr);
        const TClock::time_point Play = TClock::now();
        BASS_ChannelPlay(Stream, 0);
        Watch(Capture, Play + 1500ms, Arrivals);
        const TClock::time_point Stop = TClock::now();
        BASS_Stop();
        BASS_Free();
        Watch(Capture, Stop + 1500ms, Arrivals);
        const std::vector<std::int16_t> Samples = Capture.Stop();

        const std::size_t Frames = Samples.size() / 2;
        std::size_t First = Before;
        while (First < Frames && !Sounding(Samples, First))
            ++First;
        std::size_t Last = Frames;
        while (Last > First && !Sounding(Samples, Last - 1))
            --Last;
        TRound R;
        if (First < Frames) {
            R.StartMs = std::chrono::duration<double, std::milli>(ArrivalOf(Arrivals, First) - Play)
                            .count();
            R.StopMs =
                std::chrono::duration<double, std::milli>(ArrivalOf(Arrivals, Last - 1) - Stop)
                    .count();
        }
        Out.push_back(R);
    }
    WaveformSource = nullptr;
    return true;
}

void Report(const char* Name, const char* What, std::vector<double> Ms) {
    std::sort(Ms.begin(), Ms.end());
    if (Ms.empty() || Ms.front() < 0) {
        std::printf("%-11s %-30s no sound heard\n", Name, What);
        return;
    }
    std::printf("%-11s %-30s median %6.0f ms   range %4.0f to %4.0f ms   (%zu rounds)\n", Name,
                What, Ms[Ms.size() / 2], Ms.front(), Ms.back(), Ms.size());
}

} // namespace

int main(int argc, char** argv) {
    int Rounds = 10;
    std::string Which = "both";
    for (int I = 1; I + 1 < argc; I += 2) {
        if (std::strcmp(argv[I], "--rounds") == 0)
            Rounds = std::max(1, std::atoi(argv[I + 1]));
        else if (std::strcmp(argv[I], "--server") == 0)
            Which = argv[I + 1];
    }
    int Status = 0;
    for (const TServerKind Kind : {TServerKind::PulseAudio, TServerKind::PipeWire}) {
        const char* Name = TestSupport::ServerKindName(Kind);
        if (Which != "both" && Which != Name)
            continue;
        std::vector<TRound> Rounds_;
        if (!Measure(Kind, Rounds, Rounds_)) {
            Status = 1;
            continue;
        }
        std::vector<double> Start, Stop;
        for (const TRound& R : Rounds_) {
            Start.push_back(R.StartMs);
            Stop.push_back(R.StopMs);
        }
        Report(Name, "step start to first frame", Start);
        Report(Name, "Leállítás to silence", Stop);
    }
    return Status;
}
