// The basic program's half-hour run, in real time, as a user makes it.
//
// The three windows of the program (offscreen unless QT_QPA_PLATFORM says
// otherwise), the real sound library on SDL2, a private sound server
// (PulseAudio, or PipeWire with DRVARDEN_TEST_SERVER=pipewire) with a null
// sink, and `parec` recording the sink's monitor into a file in a
// process of its own. The basic program is started as by its button and runs
// its ten steps, each ended by the step timer. Afterwards every step is
// checked and a report (Markdown) and a picture of the run (PNG) are written:
//
//  - the time from each step's dialog being shown to the step timer firing
//    (180000 ms within 20 ms), and until the dialog is gone again;
//  - every recorded frame of every step equal to the oscillator bank's
//    output, continuing from where the previous step left the accumulators,
//    so that no frame was dropped or repeated; the frequency measured on the
//    recording;
//  - the process's resident memory five seconds into the first and into the
//    last step (growth under 1 MB), and its CPU time over the run (under 1 %
//    of one core). The sound server and the recorder are not counted.
//
// Usage: soak_basic_program [--report FILE] [--picture FILE] [--capture FILE]
//                           [--step-ms N]
// --step-ms shortens every step to N ms (the step timer is reset as each
// dialog appears), to try the run out; the report says so. The exit status
// is 0 when every figure is within its limit.
#include "Application.h"
#include "DDFS.h"
#include "PulseServer.h"
#include "SoakCheck.h"
#include "SoakPicture.h"
#include "TerminationSignals.h"
#include "Unit3.h"
#include "VardenFree.h"
#include "info.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Three minutes, the basic program's own step length; it is the default step, the largest value
// --step-ms accepts, and the one value for which the watcher leaves the step timer alone.
constexpr unsigned ProgramStepMs = 180000;
// A complete run has exactly this many dialog showings and this many stretches of sound; it also
// sizes the watchdog.
constexpr std::size_t ProgramSteps = 10;
constexpr double DialogToleranceMs = 20.0;
// The resident memory from five seconds into step 1 to five seconds into the last step must grow
// by strictly less than this, so 30000 kB to 30800 kB (+800 kB) passes and +1024 kB fails.
constexpr long RssGrowthLimitKb = 1024;
constexpr double CpuLimitPercent = 1.0;
constexpr double FrequencyTolerance = 1e-5; // relative
// A silence this long (10 ms) separates two steps in the recording.
constexpr std::size_t StepGapFrames = 441;
// The picture's level curve has one value per half second, turned into frames with
// Soak::FramesPerSecond.
constexpr double LevelWindowSeconds = 0.5;

// User plus system time of this process, summed over its threads; the sound server and parec are
// other processes and are not included. Only the difference between two calls is used.
double ProcessCpuSeconds() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    auto Seconds = [](const timeval& T) { return double(T.tv_sec) + double(T.tv_usec) / 1e6; };
    return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

// A field of /proc/self/status in kB (VmRSS, VmHWM), -1 when missing.
long StatusKb(const char* Field) {
    // The prefix carries the colon, so "VmRSS" does not also match a longer field name; strtol
    // skips the spaces and stops at " kB", and the first matching line wins.
    std::ifstream Status("/proc/self/status");
    std::string Line;
    const std::string Prefix = std::string(Field) + ":";
    while (std::getline(Status, Line))
        if (Line.rfind(Prefix, 0) == 0)
            return std::strtol(Line.c_str() + Prefix.size(), nullptr, 10);
    return -1;
}

// An empty string when the file cannot be read; the report then takes substr(0, 14) of that empty
// string.
std::string FirstLineOf(const char* Path) {
    std::ifstream In(Path);
    std::string Line;
    std::getline(In, Line);
    return Line;
}

double Ms(Clock::duration D) {
    return std::chrono::duration<double, std::milli>(D).count();
}

// One record per showing of the generation dialog. Shown is always set; TimerFired and Hidden are
// meaningful only once Fired or Closed is true.
struct TStepRecord {
    std::string Text; // the dialog's caption, "10000HZ"
    // Parsed from the caption by strtold, which stops at the letters, so "10000HZ" gives 10000.
    long double Frequency = 0.0L;
    Clock::time_point Shown, TimerFired, Hidden;
    bool Fired = false, Closed = false;
    // Before is the phase the step starts from, After the phase read once it has ended; CheckStep
    // compares the recording with the oscillator run from Before to After.
    Soak::TPhase Before, After;
    long RssKb = -1; // five seconds in
};

// Reads elements 1 and 9 of DDFS::PhaseAccumulators. This is called only before any step and when
// the dialog hides, when no audio thread is updating them.
Soak::TPhase OutputPhase() {
    return {DDFS::PhaseAccumulators[1], DDFS::PhaseAccumulators[9]};
}

// Watches the generation dialog: each showing is a step. The step's stream
// is playing when the dialog appears; when it disappears the step's end has
// stopped and freed the sound library (its audio thread has ended), so the
// accumulators can be read then.
class TStepWatcher : public QObject {
public:
    // Start is the phase before the first step; every later step starts from the After of the step
    // before it.
    TStepWatcher(std::vector<TStepRecord>& Steps, unsigned StepMs, Soak::TPhase Start)
        : FSteps(Steps), FStepMs(StepMs), FNextBefore(Start) {}

    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // FShowing makes a second Show without a Hide in between count as the same step rather
        // than a new record.
        if (Event->type() == QEvent::Show && !FShowing) {
            FShowing = true;
            TStepRecord Step;
            Step.Shown = Clock::now();
            Step.Text = Form3->Label1->Caption();
            Step.Frequency = std::strtold(Step.Text.c_str(), nullptr);
            Step.Before = FNextBefore;
            FSteps.push_back(Step);
            // Only a shortened run touches the interval, and it is set again at every showing, so
            // each step gets N ms counted from its own dialog.
            if (FStepMs != ProgramStepMs)
                Form1->Timer1->SetInterval(FStepMs);
            // The lambda captures an index, not a reference into the vector, and measures only if
            // that step is still the latest and still open. With 180000 ms it measures after 5000
            // ms; with --step-ms 1000, after 500 ms.
            const std::size_t Index = FSteps.size() - 1;
            QTimer::singleShot(std::min(5000u, FStepMs / 2), [this, Index] {
                if (Index + 1 == FSteps.size() && !FSteps[Index].Closed)
                    FSteps[Index].RssKb = StatusKb("VmRSS");
            });
        } else if (Event->type() == QEvent::Hide && FShowing) {
            FShowing = false;
            TStepRecord& Step = FSteps.back();
            Step.Hidden = Clock::now();
            Step.Closed = true;
            // The phase read here becomes both this step's After and the next step's Before, so
            // consecutive steps chain without a gap.
            Step.After = FNextBefore = OutputPhase();
        }
        // The event is only watched, never consumed: the base filter's result lets the dialog
        // handle it as usual.
        return QObject::eventFilter(Watched, Event);
    }

    // Called from the wrapped step timer before the program's own handler runs. It records only
    // the first firing while a dialog is showing; firings with no dialog showing are ignored.
    void TimerFired() {
        if (FShowing && !FSteps.back().Fired) {
            FSteps.back().TimerFired = Clock::now();
            FSteps.back().Fired = true;
        }
    }

private:
    // A reference to main's vector, which must outlive the watcher.
    std::vector<TStepRecord>& FSteps;
    unsigned FStepMs;
    Soak::TPhase FNextBefore;
    bool FShowing = false;
};

// `parec` recording the monitor of the server's sink into a file, raw.
class TRecorder {
public:
    ~TRecorder() { Stop(); }

    // The capture file is truncated, so a previous recording is overwritten. The argument strings
    // are built before fork, so the child only passes existing buffers to execlp.
    bool Start(const TestSupport::TPulseServer& Server, const std::string& Path,
               std::string* Error) {
        FPath = Path;
        const int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (Fd < 0) {
            *Error = "cannot create " + Path + ": " + std::strerror(errno);
            return false;
        }
        const std::string ServerArg = "--server=" + Server.ServerAddress();
        const std::string DeviceArg = "--device=" + Server.MonitorName();
        FPid = fork();
        if (FPid == 0) {
            // dup2 does not carry O_CLOEXEC over, so the file stays open as parec's standard
            // output while the original descriptor closes at exec.
            dup2(Fd, STDOUT_FILENO);
            // The raw format must match what the checks read: 16-bit little-endian stereo at 44100
            // Hz, that is four bytes per frame.
            execlp("parec", "parec", ServerArg.c_str(), DeviceArg.c_str(), "--raw",
                   "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=50",
                   "--client-name=soak-recorder", static_cast<char*>(nullptr));
            // Reached only when parec cannot be executed. _exit skips this process's copied
            // destructors and atexit handlers; 127 is the status a shell uses for a command not
            // found.
            _exit(127);
        }
        // The parent's copy is closed in both cases; only the child keeps the file open.
        close(Fd);
        if (FPid < 0) {
            *Error = std::string("fork: ") + std::strerror(errno);
            return false;
        }
        // Running once the silence of the idle sink arrives.
        for (int Wait = 0; Wait < 100; ++Wait) {
            std::this_thread::sleep_for(50ms);
            // 4 × 4410 bytes is 4410 frames, a tenth of a second of stereo sound. Polled every 50
            // ms for at most 100 times, about five seconds.
            if (Size() >= 4 * 4410)
                return true;
            int Status = 0;
            // The WNOHANG poll also reaps parec when it has already exited, so no zombie is left
            // and Stop has nothing to do afterwards.
            if (waitpid(FPid, &Status, WNOHANG) == FPid) {
                FPid = -1;
                *Error = "parec ended at once (is pulseaudio-utils installed?)";
                return false;
            }
        }
        *Error = "parec records nothing";
        return false;
    }

    void Stop() {
        // FPid is at or below zero when the recorder never started, fork failed, or Stop already
        // ran, so calling it twice, as main and the destructor do, is harmless.
        if (FPid <= 0)
            return;
        kill(FPid, SIGTERM);
        // SIGTERM lets parec flush what it holds; after about five seconds without exiting it is
        // killed and waited for without a limit.
        for (int Wait = 0; Wait < 100; ++Wait) {
            int Status = 0;
            if (waitpid(FPid, &Status, WNOHANG) == FPid) {
                FPid = -1;
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

    off_t Size() const {
        struct stat St {};
        // A missing file counts as size 0, which simply keeps the start-up wait polling.
        return stat(FPath.c_str(), &St) == 0 ? St.st_size : 0;
    }

private:
    std::string FPath;
    pid_t FPid = -1;
};

// The recording, mapped read-only.
class TMappedRecording {
public:
    // The mapped length is rounded down to whole frames: a 10-byte file maps 8 bytes. A file
    // shorter than four bytes, or a failed open or mmap, leaves FData null.
    explicit TMappedRecording(const std::string& Path) {
        const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        if (Fd < 0)
            return;
        struct stat St {};
        if (fstat(Fd, &St) == 0 && St.st_size >= 4) {
            FBytes = static_cast<std::size_t>(St.st_size) / 4 * 4;
            void* Data = mmap(nullptr, FBytes, PROT_READ, MAP_PRIVATE, Fd, 0);
            FData = Data == MAP_FAILED ? nullptr : Data;
        }
        // The mapping stays valid after the descriptor is closed.
        close(Fd);
    }
    ~TMappedRecording() {
        if (FData != nullptr)
            munmap(FData, FBytes);
    }
    // Copying is deleted so that two objects never unmap the same region.
    TMappedRecording(const TMappedRecording&) = delete;
    TMappedRecording& operator=(const TMappedRecording&) = delete;

    // Interleaved left and right samples; the number of frames is the size of the span divided by
    // two, and a failed mapping gives an empty span.
    std::span<const std::int16_t> Samples() const {
        if (FData == nullptr)
            return {};
        return {static_cast<const std::int16_t*>(FData), FBytes / 2};
    }

private:
    void* FData = nullptr;
    std::size_t FBytes = 0;
};

struct TOptions {
    std::string Report = "soak-report.md";
    std::string Picture = "soak-timeline.png";
    std::string Capture = "soak-capture.raw";
    unsigned StepMs = ProgramStepMs;
};

// Each option may be written as "--name=value" or as "--name value"; in the second form Value
// advances K past the value. An option given last without a value falls through to the usage
// message.
bool ParseOptions(int argc, char* argv[], TOptions& Options) {
    for (int K = 1; K < argc; ++K) {
        const std::string Arg = argv[K];
        auto Value = [&](const char* Name) -> const char* {
            const std::string Prefix = std::string(Name) + "=";
            if (Arg.rfind(Prefix, 0) == 0)
                return argv[K] + Prefix.size();
            if (Arg == Name && K + 1 < argc)
                return argv[++K];
            return nullptr;
        };
        if (const char* V = Value("--report"))
            Options.Report = V;
        else if (const char* V = Value("--picture"))
            Options.Picture = V;
        else if (const char* V = Value("--capture"))
            Options.Capture = V;
        else if (const char* V = Value("--step-ms")) {
            char* End = nullptr;
            const unsigned long Ms = std::strtoul(V, &End, 10);
            // This rejects an empty value, trailing text such as "1500ms", and anything outside
            // 1000 to 180000.
            if (*V == '\0' || *End != '\0' || Ms < 1000 || Ms > ProgramStepMs) {
                std::fprintf(stderr, "soak_basic_program: --step-ms takes 1000 to %u\n",
                             ProgramStepMs);
                return false;
            }
            Options.StepMs = static_cast<unsigned>(Ms);
        } else {
            std::fprintf(stderr, "usage: soak_basic_program [--report FILE] [--picture FILE] "
                                 "[--capture FILE] [--step-ms N]\n");
            return false;
        }
    }
    return true;
}

// NaN prints as "nan", which is what the table shows for a step whose timer never fired.
std::string Fixed(double Value, int Decimals) {
    std::ostringstream Out;
    Out << std::fixed << std::setprecision(Decimals) << Value;
    return Out.str();
}

std::string Mark(bool Good) {
    return Good ? "yes" : "**NO**";
}

std::string Now() {
    const std::time_t T = std::time(nullptr);
    char Text[64];
    // The time is taken in UTC by gmtime, matching the "UTC" in the format.
    std::strftime(Text, sizeof Text, "%Y-%m-%d %H:%M UTC", std::gmtime(&T));
    return Text;
}

} // namespace

int main(int argc, char* argv[]) {
    TOptions Options;
    // Exit status 2 means bad options, 1 means a setup failure or a figure out of its limit.
    if (!ParseOptions(argc, argv, Options))
        return 2;
    // The last argument 0 keeps a QT_QPA_PLATFORM the caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    // The server and the recorder start before any window exists, so the recording begins with the
    // idle sink's silence and parec is running before the first step sounds.
    TestSupport::TPulseServer Server;
    std::string Error;
    if (!Server.Start(&Error)) {
        std::fprintf(stderr, "soak_basic_program: no private sound server: %s\n", Error.c_str());
        return 1;
    }
    TRecorder Recorder;
    if (!Recorder.Start(Server, Options.Capture, &Error)) {
        std::fprintf(stderr, "soak_basic_program: %s\n", Error.c_str());
        return 1;
    }

    TApplication App(argc, argv);
    TTerminationSignals Signals;
    Application->Initialize();
    Application->SetTitle("DrVardenFree");
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);

    std::vector<TStepRecord> Steps;
    // There is room for four times the expected steps.
    Steps.reserve(4 * ProgramSteps);
    // Read before any sound has been made; this is the first step's Before.
    const Soak::TPhase StartPhase = OutputPhase();
    // The waveform is read once; every step is checked against it, and the report names it.
    const std::uint8_t Waveform = Form1->SelectedWaveform();
    TStepWatcher Watcher(Steps, Options.StepMs, StartPhase);
    // The filter goes on Form3's widget, the dialog that shows each step.
    Form3->Widget()->installEventFilter(&Watcher);
    const TNotifyEvent ProgramTimer = Form1->Timer1->OnTimer;
    // The original handler is copied and called after the timestamp is taken, so the time is
    // recorded before the handler ends the step and hides the dialog. An empty original handler is
    // skipped.
    Form1->Timer1->OnTimer = [&Watcher, ProgramTimer](TComponent* Sender) {
        Watcher.TimerFired();
        if (ProgramTimer)
            ProgramTimer(Sender);
    };

    // These stay -1 until measured; the report then shows negative megabytes.
    long RssIdleBefore = -1, RssIdleAfter = -1;
    double CpuAtStart = 0, CpuAtEnd = 0;
    Clock::time_point WallAtStart, WallAtEnd;
    std::string EndCaption;
    // The main window idles for two seconds, then the basic program runs;
    // its button returns when the program has ended.
    QTimer::singleShot(2000, [&] {
        RssIdleBefore = StatusKb("VmRSS");
        CpuAtStart = ProcessCpuSeconds();
        WallAtStart = Clock::now();
        // Click runs the whole program and returns only when it has ended; the dialog's Show and
        // Hide events and the timer firings all arrive during this call, so the CPU and wall times
        // bracket the entire run.
        Form1->Button6->Click();
        CpuAtEnd = ProcessCpuSeconds();
        WallAtEnd = Clock::now();
        EndCaption = Form1->Label1->Caption();
        // A second idle stretch of two seconds before the after-run memory is read and the loop is
        // ended.
        QTimer::singleShot(2000, [&] {
            RssIdleAfter = StatusKb("VmRSS");
            Application->Terminate();
        });
    });
    // Nothing may keep the run from ending (a message box no one answers, a
    // step that never ends): the whole program's time and five minutes more.
    QTimer Watchdog;
    bool WatchdogFired = false;
    Watchdog.setSingleShot(true);
    QObject::connect(&Watchdog, &QTimer::timeout, [&] {
        WatchdogFired = true;
        Application->Terminate();
    });
    // For the default run, 10 × 180000 ms is 30 minutes, so the watchdog fires after 35 minutes.
    Watchdog.start(std::chrono::milliseconds(ProgramSteps * Options.StepMs) + 5min);
    Application->Run();
    // CpuAtEnd is still zero only if the loop ended before the button's Click returned, whether by
    // the watchdog or by a termination signal.
    const bool Interrupted = Application->Terminated() && CpuAtEnd == 0.0;
    // What the sink had mixed last reaches the monitor.
    std::this_thread::sleep_for(500ms);
    Recorder.Stop();
    // VmHWM is the process's peak resident memory, reported beside the idle figures.
    const long PeakRssKb = StatusKb("VmHWM");

    // The checks.
    TMappedRecording Mapped(Options.Capture);
    const std::span<const std::int16_t> Recording = Mapped.Samples();
    // A silence of at least 441 frames ends a stretch, so a complete run gives one stretch per
    // step.
    const std::vector<Soak::TSegment> Segments = Soak::SoundingSegments(Recording, StepGapFrames);
    const double WallSeconds = std::chrono::duration<double>(WallAtEnd - WallAtStart).count();
    // For example, 9 s of CPU over 1800 s of wall time is 0.5 %. If the button never ran, the wall
    // time is zero and the percentage stays 0.
    const double CpuPercent = WallSeconds > 0 ? 100.0 * (CpuAtEnd - CpuAtStart) / WallSeconds : 0;

    // Steps and stretches of sound are paired by their order, so their counts must agree; "Vége"
    // is the main window's caption when the program has ended.
    bool AllGood = !Interrupted && !WatchdogFired && Steps.size() == ProgramSteps &&
                   Segments.size() == Steps.size() && EndCaption == "Vége";
    std::ostringstream Table;
    Table << "| Step | Dialog | Shown → step timer (ms) | Shown → hidden (ms) | Sound recorded (s) "
             "| Frames unheard at start / unplayed at end | Every frame equal to the oscillator "
             "bank | Oscillator (Hz) | Measured (Hz) | Level (dBFS) | Resident memory (MB) |\n"
          << "|---:|---|---:|---:|---:|---:|---|---:|---:|---:|---:|\n";
    std::vector<Soak::TTimelineStep> Timeline;
    std::vector<std::string> Problems;
    for (std::size_t K = 0; K < Steps.size(); ++K) {
        const TStepRecord& Step = Steps[K];
        const double ToTimer = Step.Fired ? Ms(Step.TimerFired - Step.Shown) : NAN;
        const double ToHidden = Step.Closed ? Ms(Step.Hidden - Step.Shown) : NAN;
        // A timer firing at 180012.3 ms is 12.3 ms off and passes; a step whose timer never fired
        // fails.
        const bool TimeGood =
            Step.Fired && std::fabs(ToTimer - double(Options.StepMs)) <= DialogToleranceMs;
        Soak::TStepResult Result;
        Soak::TSegment Segment;
        // The K-th stretch of sound belongs to the K-th dialog; a step without one is reported as
        // having no sound.
        const bool HasSegment = K < Segments.size();
        if (HasSegment) {
            Segment = Segments[K];
            Result = Soak::CheckStep(Recording, Segment,
                                     {Step.Frequency, Waveform, Step.Before, Step.After});
        } else {
            Result.Problem = "no sound recorded";
        }
        // An expected frequency of zero means no check ran, which fails the step.
        const bool FrequencyGood =
            Result.ExpectedHz > 0 && std::fabs(Result.MeasuredHz - Result.ExpectedHz) <=
                                         FrequencyTolerance * Result.ExpectedHz;
        // A step passes only if its timing, its frame-for-frame match, its frequency and its
        // closing are all good.
        const bool StepGood = TimeGood && Result.Exact && FrequencyGood && Step.Closed;
        AllGood = AllGood && StepGood;
        if (!Result.Problem.empty())
            Problems.push_back("step " + std::to_string(K + 1) + ": " + Result.Problem);
        if (!TimeGood)
            Problems.push_back("step " + std::to_string(K + 1) + ": the step timer fired " +
                               Fixed(ToTimer, 1) + " ms after the dialog appeared");

        const double RecordedSeconds = double(Segment.Frames) / Soak::FramesPerSecond;
        Table << "| " << K + 1 << " | " << Step.Text << " | " << Fixed(ToTimer, 1)
              << (TimeGood ? "" : " **out of limit**") << " | " << Fixed(ToHidden, 1) << " | "
              << Fixed(RecordedSeconds, 3) << " | " << Result.UnheardAtStart << " / "
              << Result.UnplayedAtEnd << " | " << Mark(Result.Exact) << " (" << Result.MatchedFrames
              << " frames) | " << Fixed(Result.ExpectedHz, 5) << " | "
              << Fixed(Result.MeasuredHz, 5) << (FrequencyGood ? "" : " **off**") << " | "
              << Fixed(Result.LevelDbfs, 2) << " | " << Fixed(double(Step.RssKb) / 1024.0, 2)
              << " |\n";
        if (HasSegment) {
            // The timeline places each step at its first recorded frame, not at its dialog time.
            const double Start = double(Segment.First) / Soak::FramesPerSecond;
            Timeline.push_back(
                {Start, Start + RecordedSeconds,
                 Result.MeasuredHz > 0 ? Result.MeasuredHz : Result.ExpectedHz, Result.LevelDbfs,
                 Step.Text + " (" + Fixed(Result.MeasuredHz, Result.MeasuredHz < 10 ? 5 : 2) + ")",
                 StepGood});
        }
    }

    // These are -1 when there are no steps or no measurement, and MemoryGood then fails.
    const long RssFirst = Steps.empty() ? -1 : Steps.front().RssKb;
    const long RssLast = Steps.empty() ? -1 : Steps.back().RssKb;
    const long Growth = RssLast - RssFirst;
    const bool MemoryGood = RssFirst > 0 && RssLast > 0 && Growth < RssGrowthLimitKb;
    const bool CpuGood = WallSeconds > 0 && CpuPercent < CpuLimitPercent;
    AllGood = AllGood && MemoryGood && CpuGood;

    utsname Uname{};
    uname(&Uname);
    std::ostringstream Report;
    Report << "# Soak run: the basic program in real time\n\n"
           << "Written by `make soak` (`bench/soak/`) on " << Now() << ". Result: **"
           << (AllGood ? "every figure within its limit" : "FAILED") << "**.\n\n"
           << "- Program: the basic program, " << Steps.size() << " of " << ProgramSteps
           << " steps, each ended by the step timer after " << Options.StepMs << " ms"
           << (Options.StepMs == ProgramStepMs ? "" : " (**shortened with --step-ms**)")
           << "; waveform " << (Waveform == DDFS::wfSquare ? "square" : "sine")
           << "; the main window's last caption: \"" << EndCaption << "\""
           << (Interrupted ? " (**the run was interrupted**)" : "")
           << (WatchdogFired ? " (**ended by the watchdog**)" : "") << ".\n"
           << "- Sound: the sound library on SDL2 into a null sink of a private "
           << (Server.Kind() == TestSupport::TServerKind::PipeWire
                   ? "PipeWire session (pipewire-pulse, the graph at 44100 Hz)"
                   : "PulseAudio server")
           << ", its monitor recorded by `parec` ("
           << Fixed(double(Recording.size()) / 2.0 / Soak::FramesPerSecond, 1) << " s recorded, "
           << Segments.size() << " stretches of sound).\n"
           << "- Machine: " << Uname.sysname << " " << Uname.release << " " << Uname.machine << ", "
           << std::thread::hardware_concurrency() << " cores; load average at the end "
           << FirstLineOf("/proc/loadavg").substr(0, 14) << ".\n\n"
           << "| Figure | Measured | Limit | Within |\n|---|---:|---:|---|\n"
           << "| Run time (from the button to the end) | " << Fixed(WallSeconds, 1) << " s | | |\n"
           << "| Resident memory 5 s into step 1 → step " << Steps.size() << " | "
           << Fixed(double(RssFirst) / 1024.0, 2) << " → " << Fixed(double(RssLast) / 1024.0, 2)
           << " MB (" << (Growth >= 0 ? "+" : "") << Growth << " kB) | growth < 1 MB | "
           << Mark(MemoryGood) << " |\n"
           << "| Resident memory, idle main window before → after the run | "
           << Fixed(double(RssIdleBefore) / 1024.0, 2) << " → "
           << Fixed(double(RssIdleAfter) / 1024.0, 2) << " MB (peak "
           << Fixed(double(PeakRssKb) / 1024.0, 2) << " MB) | | |\n"
           << "| CPU time of the program over the run | " << Fixed(CpuAtEnd - CpuAtStart, 2)
           << " s = " << Fixed(CpuPercent, 3) << " % of one core | < 1 % | " << Mark(CpuGood)
           << " |\n"
           << "| Step timer after the dialog appeared | every step within " << DialogToleranceMs
           << " ms of " << Options.StepMs << " ms? | ±20 ms | "
           << Mark(std::all_of(Steps.begin(), Steps.end(),
                               [&](const TStepRecord& S) {
                                   // This repeats the per-step TimeGood test over all records;
                                   // with no records at all, all_of gives "yes".
                                   return S.Fired &&
                                          std::fabs(Ms(S.TimerFired - S.Shown) -
                                                    double(Options.StepMs)) <= DialogToleranceMs;
                               }))
           << " |\n\n"
           << Table.str() << "\n"
           << "\"Sound recorded\" runs from the first to the last frame of the step that reached "
              "the sink's monitor. The frames unheard at the start were rendered before the sink "
              "had woken up; those unplayed at the end were rendered into the sound buffers when "
              "the step was stopped. Each step's first recorded frame continues the oscillator "
              "from where the previous step left it. The measured frequency counts the left "
              "channel's rising zero crossings; the oscillator's is the rounded step times "
              "44100 / 44099 Hz.\n";
    // The section appears only when some step reported a problem.
    if (!Problems.empty()) {
        Report << "\n## Problems\n\n";
        for (const std::string& P : Problems)
            Report << "- " << P << "\n";
    }
    // Only the picture's file name is linked: "out/timeline.png" gives "timeline.png". With no
    // slash, rfind returns npos, and npos + 1 wraps to 0, so the whole name is used.
    Report << "\n![Timeline of the run](" << Options.Picture.substr(Options.Picture.rfind('/') + 1)
           << ")\n";

    // The report goes to the file and to standard output; a failed write to the file goes
    // unnoticed.
    std::ofstream(Options.Report) << Report.str();
    std::cout << Report.str();
    const std::vector<double> Levels = Soak::LevelsPerWindow(
        Recording, static_cast<std::size_t>(LevelWindowSeconds * Soak::FramesPerSecond));
    // The recording's total length: interleaved samples divided by two give frames, then divided
    // by frames per second.
    const double TotalSeconds = double(Recording.size()) / 2.0 / Soak::FramesPerSecond;
    // A picture that cannot be written is reported but does not change the exit status.
    if (!Soak::DrawTimeline(Options.Picture,
                            "Basic program, " + std::to_string(Steps.size()) + " steps of " +
                                std::to_string(Options.StepMs) +
                                " ms: " + (AllGood ? "every figure within its limit" : "FAILED"),
                            Timeline, Levels, LevelWindowSeconds, TotalSeconds))
        std::fprintf(stderr, "soak_basic_program: cannot write %s\n", Options.Picture.c_str());
    std::printf("report: %s, picture: %s\n", Options.Report.c_str(), Options.Picture.c_str());
    // Zero only if every check passed, including the memory and CPU limits.
    return AllGood ? 0 : 1;
}
