// The program as it starts, for bench_startup: the same start-up as
// DrVardenFree (the application, the termination signals, the title, the
// icon and the three windows, then the message loop), linked the same way,
// with a watcher on the main window's widget. The watcher notes the
// CLOCK_MONOTONIC time when the main window is first shown and when it is
// first painted; the program then idles in its message loop for a while,
// reads its own memory from /proc, reports one line on standard output and
// ends as by "Kilépés".
//
// Usage: startup_probe [idle milliseconds]   (default 2000)
//
// The report line (all on one line):
//   startup_probe: shown_ns=<t> painted_ns=<t> rss_kb=<n> pss_kb=<n> hwm_kb=<n>
// pss_kb is -1 when /proc/self/smaps_rollup cannot be read.
#include "Application.h"
#include "FormStream.h"
#include "MessageBox.h"
#include "ProgramIcon.h"
#include "TerminationSignals.h"
#include "Unit3.h"
#include "VardenFree.h"
#include "info.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long long MonotonicNs() {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    return static_cast<long long>(Now.tv_sec) * 1000000000LL + Now.tv_nsec;
}

// The value in kB of the line "Key: <n> kB" of a /proc file; -1 when the
// file or the line is missing.
long ProcKilobytes(const char* Path, const char* Key) {
    std::FILE* File = std::fopen(Path, "r");
    if (File == nullptr)
        return -1;
    const std::size_t KeyLength = std::strlen(Key);
    char Line[256];
    long Value = -1;
    while (std::fgets(Line, sizeof Line, File) != nullptr) {
        if (std::strncmp(Line, Key, KeyLength) == 0 && Line[KeyLength] == ':') {
            Value = std::strtol(Line + KeyLength + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(File);
    return Value;
}

// Notes the first show and the first paint of the main window's widget,
// and once it has been painted lets the program idle before the report.
class TStartupWatcher final : public QObject {
public:
    explicit TStartupWatcher(int IdleMs) : FIdleMs(IdleMs) {}

    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Show && FShownNs == 0)
            FShownNs = MonotonicNs();
        if (Event->type() == QEvent::Paint && FPaintedNs == 0) {
            FPaintedNs = MonotonicNs();
            QTimer::singleShot(FIdleMs, this, [this] { Report(); });
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    void Report() {
        const long Rss = ProcKilobytes("/proc/self/status", "VmRSS");
        const long Hwm = ProcKilobytes("/proc/self/status", "VmHWM");
        const long Pss = ProcKilobytes("/proc/self/smaps_rollup", "Pss");
        std::printf(
            "startup_probe: shown_ns=%lld painted_ns=%lld rss_kb=%ld pss_kb=%ld hwm_kb=%ld\n",
            FShownNs, FPaintedNs, Rss, Pss, Hwm);
        std::fflush(stdout);
        Application->Terminate();
    }

    int FIdleMs;
    long long FShownNs = 0;
    long long FPaintedNs = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    const int IdleMs = argc > 1 ? std::atoi(argv[1]) : 2000;

    // From here on as in DrVardenFree's main; the watcher is the only
    // addition, put on the main window before anything shows it.
    TApplication App(argc, argv);
    TTerminationSignals Signals;
    Application->Initialize();
    Application->SetTitle("DrVardenFree");
    Application->SetDesktopEntry(DRVARDEN_APP_ID);
    Application->SetIcon(
        {{ProgramIcon32Png, ProgramIcon32PngSize}, {ProgramIcon64Png, ProgramIcon64PngSize}});
    try {
        Application->CreateForm(Form1);
    } catch (const EReadError& Error) {
        MessageBoxA(nullptr, Error.what(), "", MB_OK | MB_ICONERROR);
        return 1;
    }
    TStartupWatcher Watcher(IdleMs);
    Form1->Widget()->installEventFilter(&Watcher);
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);
    Application->Run();
    if (Form1 != nullptr)
        Form1->Widget()->removeEventFilter(&Watcher);
    return 0;
}
