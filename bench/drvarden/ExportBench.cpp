// How long drvarden export takes for the basic program (ten steps of three
// minutes, 30 minutes of 16-bit stereo at 44100 Hz) and for a program of
// one's own of an hour (twelve steps of five minutes, every other one a
// sweep), beside what the system's own tools take for the same bytes:
//
//   WAV   the export (render, write, fsync, rename) against copying the
//         exported file with cp and syncing the copy (sync FILE);
//   FLAC  the export against the flac command encoding the exported WAV at
//         its default level.
//
// Each figure is the median of the rounds; the files go to a fresh folder
// under /var/tmp (or the folder given), which is removed at the end. The
// targets: WAV export within 1.5 times cp and sync, FLAC export within
// flac's time. With --export-only the exports alone are timed (on Windows,
// which has neither command, to compare with this machine's own figures).
//
// With --day the longest step a program file allows, 24 hours of 727.5 Hz
// sine, is exported once as FLAC (a WAV file cannot hold it) and its length
// read back with metaflac.
//
// Usage: bench_drvarden_export [--rounds N] [--folder DIR] [--export-only] [--day]
#include "DDFS.h"
#include "ProgramExport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

double Seconds(const std::function<bool()>& Work) {
    const auto Start = TClock::now();
    if (!Work()) {
        std::fprintf(stderr, "bench_drvarden_export: a measured step failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(TClock::now() - Start).count();
}

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

bool Shell(const std::string& Command) {
    return std::system(Command.c_str()) == 0;
}

// An hour of one's own: steps at frequencies with decimals, and sweeps up
// and down between them.
const TFileProgram& OwnProgram() {
    static const TFileProgram Program = ParseProgram("name: Egy óra\n"
                                                     "727.5 Hz 5:00\n"
                                                     "20 Hz .. 30 Hz 5:00\n"
                                                     "2128.125 Hz 5:00\n"
                                                     "10000 Hz .. 465 Hz 5:00\n"
                                                     "2.008 Hz 5:00\n"
                                                     "0.5 Hz .. 20000 Hz 5:00\n"
                                                     "880 Hz 5:00\n"
                                                     "3713 Hz .. 3713.5 Hz 5:00\n"
                                                     "1500.001 Hz 5:00\n"
                                                     "650 Hz .. 600 Hz 5:00\n"
                                                     "5000 Hz 5:00\n"
                                                     "40 Hz .. 4000 Hz 5:00\n",
                                                     "bench");
    return Program;
}

struct TBenchProgram {
    const char* Name;
    bool Own;
};

bool Export(const fs::path& File, const TBenchProgram& Program, std::uint8_t Waveform,
            DrVarden::TFileFormat Format) {
    std::string Error;
    if (Program.Own) {
        DrVarden::TFileProgramSignal Signal(OwnProgram(), Waveform == DDFS::wfSine
                                                              ? ExactTone::TWaveform::Sine
                                                              : ExactTone::TWaveform::Square);
        Error = DrVarden::ExportSignal(File.string(), Signal, Format);
    } else {
        Error =
            DrVarden::ExportProgram(File.string(), {BasicProgram, Waveform, StepFrames, Format});
    }
    if (!Error.empty())
        std::fprintf(stderr, "export: %s\n", Error.c_str());
    return Error.empty();
}

void Report(const char* What, double Ours, double Theirs, const char* TheirName, double Target) {
    const double Ratio = Ours / Theirs;
    std::printf("%-24s %8.2f s   %-16s %8.2f s   ratio %5.2f  (target <= %.2f: %s)\n", What, Ours,
                TheirName, Theirs, Ratio, Target, Ratio <= Target ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv) {
    int Rounds = 3;
    std::string Base = "/var/tmp";
    bool ExportOnly = false;
    bool Day = false;
    for (int I = 1; I < argc; ++I) {
        if (std::strcmp(argv[I], "--export-only") == 0)
            ExportOnly = true;
        else if (std::strcmp(argv[I], "--day") == 0)
            Day = true;
        else if (I + 1 < argc && std::strcmp(argv[I], "--rounds") == 0)
            Rounds = std::max(1, std::atoi(argv[++I]));
        else if (I + 1 < argc && std::strcmp(argv[I], "--folder") == 0)
            Base = argv[++I];
    }
    fs::path Folder;
    std::random_device Random;
    for (int Try = 0; Try < 100 && Folder.empty(); ++Try) {
        const fs::path Candidate = fs::path(Base) / ("drvarden-bench-" + std::to_string(Random()));
        std::error_code Error;
        if (fs::create_directory(Candidate, Error))
            Folder = Candidate;
    }
    if (Folder.empty()) {
        std::fprintf(stderr, "bench_drvarden_export: no folder made under %s\n", Base.c_str());
        return 1;
    }
    if (Day) {
        const TFileProgram Program = ParseProgram("waveform: sine\n727.5 Hz 24:00:00\n", "day");
        DrVarden::TFileProgramSignal Signal(Program, ExactTone::TWaveform::Sine);
        const fs::path File = Folder / "day.flac";
        std::string Error;
        const double Took = Seconds([&] {
            Error = DrVarden::ExportSignal(File.string(), Signal, DrVarden::TFileFormat::Flac);
            return Error.empty();
        });
        std::printf("24 h of 727.5 Hz sine as FLAC: %.1f s, %.1f MB; metaflac counts: ", Took,
                    static_cast<double>(fs::file_size(File)) / 1e6);
        std::fflush(stdout);
        Shell("metaflac --show-total-samples '" + File.string() + "'");
        fs::remove_all(Folder);
        return 0;
    }
    const fs::path Wav = Folder / "program.wav";
    const fs::path Copy = Folder / "copy.wav";
    const fs::path Flac = Folder / "program.flac";
    const fs::path ByFlac = Folder / "byflac.flac";

    std::printf("basic program, %zu steps of %llu frames: %.0f MB as WAV; own program, %zu "
                "steps: %.0f MB as WAV; %d rounds, medians\n",
                std::size(BasicProgram), static_cast<unsigned long long>(StepFrames),
                (44.0 + 4.0 * StepFrames * std::size(BasicProgram)) / 1e6,
                OwnProgram().Steps.size(), (44.0 + 4.0 * FramesOfMs(OwnProgram().Ms())) / 1e6,
                Rounds);
    for (const TBenchProgram& Program : {TBenchProgram{"basic", false}, TBenchProgram{"own", true}})
        for (const auto& [Wave, Waveform] :
             {std::pair{"square", DDFS::wfSquare}, std::pair{"sine", DDFS::wfSine}}) {
            const std::string Name = std::string(Program.Name) + " " + Wave;
            std::vector<double> WavExport, CopySync, FlacExport, FlacCommand;
            for (int R = 0; R < Rounds; ++R) {
                WavExport.push_back(Seconds(
                    [&] { return Export(Wav, Program, Waveform, DrVarden::TFileFormat::Wav); }));
                if (!ExportOnly) {
                    CopySync.push_back(Seconds([&] {
                        return Shell("cp '" + Wav.string() + "' '" + Copy.string() + "' && sync '" +
                                     Copy.string() + "'");
                    }));
                    fs::remove(Copy);
                }
                FlacExport.push_back(Seconds(
                    [&] { return Export(Flac, Program, Waveform, DrVarden::TFileFormat::Flac); }));
                if (!ExportOnly)
                    FlacCommand.push_back(Seconds([&] {
                        return Shell("flac -s -f -o '" + ByFlac.string() + "' '" + Wav.string() +
                                     "'");
                    }));
            }
            const std::string WavWhat = Name + " WAV export";
            const std::string FlacWhat = Name + " FLAC export";
            if (ExportOnly) {
                std::printf("%-24s %8.2f s\n%-24s %8.2f s\n", WavWhat.c_str(), Median(WavExport),
                            FlacWhat.c_str(), Median(FlacExport));
                continue;
            }
            std::printf("%s: FLAC %.1f MB by the export, %.1f MB by flac\n", Name.c_str(),
                        static_cast<double>(fs::file_size(Flac)) / 1e6,
                        static_cast<double>(fs::file_size(ByFlac)) / 1e6);
            Report(WavWhat.c_str(), Median(WavExport), Median(CopySync), "cp + sync", 1.5);
            Report(FlacWhat.c_str(), Median(FlacExport), Median(FlacCommand), "flac (level 5)",
                   1.0);
        }
    fs::remove_all(Folder);
    return 0;
}
