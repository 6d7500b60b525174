// How long the program takes to show its main window, and how much memory
// the idle main window holds. Starts startup_probe (the program's own
// start-up, linked like DrVardenFree; it lives next to this binary) a number
// of times, on a private PulseAudio server with a null sink as the program
// normally finds a sound server. The clock is read just before the process
// is created, so each start time counts fork, exec, dynamic loading, the
// static set-up, the window system's application and the three windows; it
// ends when the main window is first shown and first painted. After two
// seconds in its message loop the probe reports its resident memory (VmRSS),
// its proportional share (Pss, shared pages split among their users) and
// its peak (VmHWM); Pss falls while other programs on the machine map the
// same libraries (Qt above all), so VmRSS is the figure to compare. One
// start before the measured ones fills the caches and is not counted.
//
// Usage: bench_startup [starts] [--no-server]   (default 20 starts)
//   --no-server  PULSE_SERVER names a socket that does not exist instead
//                (the tone generator then finds no device volume).
// QT_QPA_PLATFORM defaults to offscreen.
#include "PulseServer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int IdleMs = 2000;
// A start that has not reported by then has hung.
constexpr int ReportTimeoutMs = 30000;

long long MonotonicNs() {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    return static_cast<long long>(Now.tv_sec) * 1000000000LL + Now.tv_nsec;
}

std::string ProbePath() {
    char Buffer[4096];
    const ssize_t Length = readlink("/proc/self/exe", Buffer, sizeof Buffer - 1);
    if (Length <= 0)
        return "startup_probe";
    std::string Path(Buffer, static_cast<std::size_t>(Length));
    return Path.substr(0, Path.rfind('/') + 1) + "startup_probe";
}

std::string LoadAverage() {
    std::FILE* File = std::fopen("/proc/loadavg", "r");
    if (File == nullptr)
        return "?";
    double One = 0, Five = 0, Fifteen = 0;
    const int Read = std::fscanf(File, "%lf %lf %lf", &One, &Five, &Fifteen);
    std::fclose(File);
    if (Read != 3)
        return "?";
    char Text[64];
    std::snprintf(Text, sizeof Text, "%.2f %.2f %.2f", One, Five, Fifteen);
    return Text;
}

struct TStart {
    double ShownMs;
    double PaintedMs;
    double RssMiB;
    double PssMiB; // negative when the probe could not read it
    double HwmMiB;
};

// Copies what the probe wrote to its standard error to ours.
void ShowProbeErrors(int ErrorFd) {
    lseek(ErrorFd, 0, SEEK_SET);
    char Buffer[4096];
    ssize_t Read;
    while ((Read = read(ErrorFd, Buffer, sizeof Buffer)) > 0)
        if (write(STDERR_FILENO, Buffer, static_cast<std::size_t>(Read)) < 0)
            break;
}

// One start of the probe; false, with the reason on standard error, when it
// failed or did not report in time.
bool RunProbe(const std::string& Probe, int ErrorFd, TStart* Result) {
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0) {
        std::perror("bench_startup: pipe");
        return false;
    }
    if (ftruncate(ErrorFd, 0) != 0 || lseek(ErrorFd, 0, SEEK_SET) != 0) {
        std::perror("bench_startup: probe error file");
        return false;
    }
    const std::string IdleArgument = std::to_string(IdleMs);
    char* const Arguments[] = {const_cast<char*>(Probe.c_str()),
                               const_cast<char*>(IdleArgument.c_str()), nullptr};

    const long long StartNs = MonotonicNs();
    const pid_t Pid = fork();
    if (Pid < 0) {
        std::perror("bench_startup: fork");
        close(Pipe[0]);
        close(Pipe[1]);
        return false;
    }
    if (Pid == 0) {
        dup2(Pipe[1], STDOUT_FILENO);
        dup2(ErrorFd, STDERR_FILENO);
        execv(Probe.c_str(), Arguments);
        _exit(127);
    }
    close(Pipe[1]);

    std::string Output;
    bool TimedOut = false;
    for (;;) {
        const long long WaitedMs = (MonotonicNs() - StartNs) / 1000000;
        if (WaitedMs >= ReportTimeoutMs) {
            TimedOut = true;
            break;
        }
        pollfd Poll{Pipe[0], POLLIN, 0};
        const int Ready = poll(&Poll, 1, static_cast<int>(ReportTimeoutMs - WaitedMs));
        if (Ready < 0 && errno == EINTR)
            continue;
        if (Ready <= 0) {
            TimedOut = Ready == 0;
            break;
        }
        char Buffer[512];
        const ssize_t Read = read(Pipe[0], Buffer, sizeof Buffer);
        if (Read <= 0)
            break;
        Output.append(Buffer, static_cast<std::size_t>(Read));
    }
    close(Pipe[0]);
    if (TimedOut)
        kill(Pid, SIGKILL);
    int Status = 0;
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }

    long long ShownNs = 0, PaintedNs = 0;
    long Rss = -1, Pss = -1, Hwm = -1;
    const std::size_t At = Output.find("startup_probe: ");
    const bool Parsed =
        At != std::string::npos &&
        std::sscanf(Output.c_str() + At,
                    "startup_probe: shown_ns=%lld painted_ns=%lld rss_kb=%ld pss_kb=%ld hwm_kb=%ld",
                    &ShownNs, &PaintedNs, &Rss, &Pss, &Hwm) == 5;
    const bool Exited = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    if (TimedOut || !Parsed || !Exited || ShownNs == 0 || PaintedNs == 0 || Rss <= 0) {
        std::string How = TimedOut ? "no report in time" : "no complete report";
        if (WIFEXITED(Status) && WEXITSTATUS(Status) == 127 && Output.empty())
            How = "could not be started";
        else if (WIFEXITED(Status))
            How += ", exit code " + std::to_string(WEXITSTATUS(Status));
        else if (WIFSIGNALED(Status))
            How += ", ended by signal " + std::to_string(WTERMSIG(Status));
        std::fprintf(stderr, "bench_startup: %s failed (%s); its output:\n%s\n", Probe.c_str(),
                     How.c_str(), Output.c_str());
        ShowProbeErrors(ErrorFd);
        return false;
    }
    Result->ShownMs = double(ShownNs - StartNs) / 1e6;
    Result->PaintedMs = double(PaintedNs - StartNs) / 1e6;
    Result->RssMiB = double(Rss) / 1024.0;
    Result->PssMiB = Pss >= 0 ? double(Pss) / 1024.0 : -1.0;
    Result->HwmMiB = double(Hwm) / 1024.0;
    return true;
}

void PrintFigure(const char* Name, const char* Unit, std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    const std::size_t N = Values.size();
    const double Median = N % 2 == 1 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
    std::printf("  %-34s median %7.1f %s   min %7.1f   max %7.1f\n", Name, Median, Unit,
                Values.front(), Values.back());
}

} // namespace

int main(int argc, char* argv[]) {
    int Starts = 20;
    bool WithServer = true;
    for (int I = 1; I < argc; ++I) {
        if (std::strcmp(argv[I], "--no-server") == 0)
            WithServer = false;
        else
            Starts = std::max(1, std::atoi(argv[I]));
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    TestSupport::TPulseServer Server;
    if (WithServer) {
        std::string Error;
        if (!Server.Start(&Error)) {
            std::fprintf(stderr, "bench_startup: no private sound server: %s\n", Error.c_str());
            return 1;
        }
    } else {
        // Never the user's own server: a socket nobody listens on.
        setenv("PULSE_SERVER", "unix:/nonexistent/drvarden-bench/native", 1);
    }

    std::FILE* ErrorFile = std::tmpfile();
    if (ErrorFile == nullptr) {
        std::perror("bench_startup: tmpfile");
        return 1;
    }
    const int ErrorFd = fileno(ErrorFile);
    fcntl(ErrorFd, F_SETFD, FD_CLOEXEC);
    const std::string Probe = ProbePath();
    const std::string LoadBefore = LoadAverage();

    TStart Start{};
    if (!RunProbe(Probe, ErrorFd, &Start))
        return 1;
    std::vector<double> Shown, Painted, Rss, Pss, Hwm;
    for (int I = 0; I < Starts; ++I) {
        if (!RunProbe(Probe, ErrorFd, &Start))
            return 1;
        Shown.push_back(Start.ShownMs);
        Painted.push_back(Start.PaintedMs);
        Rss.push_back(Start.RssMiB);
        Pss.push_back(Start.PssMiB);
        Hwm.push_back(Start.HwmMiB);
    }

    std::printf("program start to main window, %d starts (platform %s, %s; load average %s, "
                "then %s):\n",
                Starts, std::getenv("QT_QPA_PLATFORM"),
                WithServer ? "private sound server" : "no sound server", LoadBefore.c_str(),
                LoadAverage().c_str());
    PrintFigure("shown (QEvent::Show)", "ms", Shown);
    PrintFigure("first painted (QEvent::Paint)", "ms", Painted);
    std::printf("idle main window, %d s after its first paint:\n", IdleMs / 1000);
    PrintFigure("resident (VmRSS)", "MiB", Rss);
    if (std::all_of(Pss.begin(), Pss.end(), [](double V) { return V >= 0; }))
        PrintFigure("proportional (Pss)", "MiB", Pss);
    PrintFigure("peak resident (VmHWM)", "MiB", Hwm);
    return 0;
}
