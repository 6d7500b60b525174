// The inhibitor on the desktop's session bus, through sd-bus. In the order
// desktops offer them:
//   1. the XDG desktop portal, org.freedesktop.portal.Inhibit.Inhibit with
//      the flag for suspend (4), given back by Close on the Request object it
//      returns; GNOME, KDE and the others implement it, also for sandboxed
//      programs;
//   2. org.freedesktop.PowerManagement.Inhibit (Inhibit, UnInhibit), which
//      blocks automatic suspend;
//   3. org.gnome.SessionManager.Inhibit with the flag for suspend (4).
// Each answer a desktop gives is awaited on the layer's own thread, for a
// few seconds at most before the next interface is asked. The inhibitor is
// tied to this process's bus connection: a desktop drops it when the
// process dies, however it dies.
#include "KeepAwake.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

namespace KeepAwake {

namespace {

// How long a desktop may take to answer before the next way is tried.
constexpr std::uint64_t AnswerTimeoutUs = 5'000'000;
// The flag of the portal's and GNOME's Inhibit for automatic suspend.
constexpr std::uint32_t SuspendFlag = 4;

enum class TWay { Portal, PowerManagement, GnomeSession, Count };

struct TInterface {
    const char* Service;
    const char* Path;
    const char* Interface;
    const char* What; // as the report names it
};

const TInterface Interfaces[] = {
    {"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
     "org.freedesktop.portal.Inhibit", "the desktop portal"},
    {"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
     "org.freedesktop.PowerManagement.Inhibit", "the power management"},
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
     "the GNOME session manager"},
};

const TInterface& InterfaceOf(TWay Way) {
    return Interfaces[static_cast<int>(Way)];
}

// What the callers ask, under Lock; the thread reads it.
std::mutex Lock;
bool Wanted = false;
bool Quit = false;
TRequest Asked;
std::function<void(const std::string&)> Report;
std::thread Worker;
int WakeFd = -1;

// The thread's own state.
enum class TPhase { Idle, Asking, Held };
sd_bus* Bus = nullptr;
TPhase Phase = TPhase::Idle;
TWay Way = TWay::Portal;
std::string Handle;       // the portal's Request object
std::uint32_t Cookie = 0; // the others' inhibitor
bool GaveUp = false;      // every way refused this run
bool Reported = false;    // the report is made once per process
std::string Refusals;     // what each way answered, for the report

bool StillWanted() {
    const std::lock_guard<std::mutex> Guard(Lock);
    return Wanted;
}

void Tell(const std::string& Why) {
    // A run that has ended meanwhile (a program that failed at once) needs
    // no word of it.
    if (Reported || !StillWanted())
        return;
    Reported = true;
    std::function<void(const std::string&)> Callback;
    {
        const std::lock_guard<std::mutex> Guard(Lock);
        Callback = Report;
    }
    if (Callback)
        Callback(Why);
}

void Give() {
    if (Phase != TPhase::Held)
        return;
    const TInterface& I = InterfaceOf(Way);
    // No answer is awaited: the desktop drops the inhibitor with our
    // connection anyway, should the call be lost.
    if (Way == TWay::Portal)
        sd_bus_call_method_async(Bus, nullptr, I.Service, Handle.c_str(),
                                 "org.freedesktop.portal.Request", "Close", nullptr, nullptr, "");
    else
        sd_bus_call_method_async(Bus, nullptr, I.Service, I.Path, I.Interface,
                                 Way == TWay::PowerManagement ? "UnInhibit" : "Uninhibit", nullptr,
                                 nullptr, "u", Cookie);
    Phase = TPhase::Idle;
    Handle.clear();
    Cookie = 0;
}

void Ask(TWay Next);

int Answered(sd_bus_message* Reply, void*, sd_bus_error*) {
    const sd_bus_error* Error = sd_bus_message_get_error(Reply);
    bool Granted = false;
    if (Error == nullptr) {
        if (Way == TWay::Portal) {
            const char* Path = nullptr;
            Granted = sd_bus_message_read(Reply, "o", &Path) >= 0 && Path != nullptr;
            if (Granted)
                Handle = Path;
        } else {
            Granted = sd_bus_message_read(Reply, "u", &Cookie) >= 0;
        }
    }
    if (!Granted) {
        if (!StillWanted()) {
            // The run has ended meanwhile: no further interface to ask.
            Phase = TPhase::Idle;
            return 0;
        }
        Refusals += std::string(Refusals.empty() ? "" : "; ") + InterfaceOf(Way).What + ": " +
                    (Error != nullptr && Error->name != nullptr ? Error->name : "no answer");
        const int Following = static_cast<int>(Way) + 1;
        if (Following < static_cast<int>(TWay::Count)) {
            Ask(static_cast<TWay>(Following));
        } else {
            Phase = TPhase::Idle;
            GaveUp = true;
            Tell("no desktop interface kept it awake (" + Refusals + ")");
        }
        return 0;
    }
    Phase = TPhase::Held;
    // An answer that comes after the run ended is given back at once.
    if (!StillWanted())
        Give();
    return 0;
}

void Ask(TWay Next) {
    Way = Next;
    Phase = TPhase::Asking;
    TRequest Request;
    {
        const std::lock_guard<std::mutex> Guard(Lock);
        Request = Asked;
    }
    const TInterface& I = InterfaceOf(Way);
    sd_bus_message* Call = nullptr;
    int Result =
        sd_bus_message_new_method_call(Bus, &Call, I.Service, I.Path, I.Interface, "Inhibit");
    if (Result >= 0) {
        switch (Way) {
        case TWay::Portal:
            Result = sd_bus_message_append(Call, "sua{sv}", "", SuspendFlag, 1, "reason", "s",
                                           Request.Reason.c_str());
            break;
        case TWay::PowerManagement:
            Result = sd_bus_message_append(Call, "ss", Request.Application.c_str(),
                                           Request.Reason.c_str());
            break;
        default:
            Result = sd_bus_message_append(Call, "susu", Request.Application.c_str(), 0u,
                                           Request.Reason.c_str(), SuspendFlag);
            break;
        }
    }
    if (Result >= 0)
        Result = sd_bus_call_async(Bus, nullptr, Call, Answered, nullptr, AnswerTimeoutUs);
    sd_bus_message_unref(Call);
    if (Result < 0) {
        // Not even sent (the connection is gone): as refused.
        Phase = TPhase::Idle;
        GaveUp = true;
        Tell("the session bus did not take the request");
    }
}

// How long poll may sleep before sd-bus has something to time out.
int PollTimeoutMs() {
    std::uint64_t Until = 0;
    if (Bus == nullptr || sd_bus_get_timeout(Bus, &Until) < 0 || Until == UINT64_MAX)
        return -1;
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    const std::uint64_t NowUs = static_cast<std::uint64_t>(Now.tv_sec) * 1000000u +
                                static_cast<std::uint64_t>(Now.tv_nsec) / 1000u;
    return Until <= NowUs ? 0 : static_cast<int>((Until - NowUs + 999) / 1000);
}

void Run() {
    if (sd_bus_open_user(&Bus) < 0)
        Bus = nullptr;
    while (true) {
        bool Want = false;
        {
            const std::lock_guard<std::mutex> Guard(Lock);
            if (Quit)
                break;
            Want = Wanted;
        }
        if (Bus == nullptr) {
            if (Want)
                Tell("no session bus");
        } else {
            if (Want && Phase == TPhase::Idle && !GaveUp) {
                Refusals.clear();
                Ask(TWay::Portal);
            }
            if (!Want) {
                Give();
                GaveUp = false; // the next run asks again
            }
            int Processed = 0;
            while ((Processed = sd_bus_process(Bus, nullptr)) > 0) {
            }
            if (Processed < 0) {
                // The session bus went away (the session ended, its daemon
                // died): whatever it held is gone with it.
                sd_bus_close_unref(Bus);
                Bus = nullptr;
                Phase = TPhase::Idle;
                continue;
            }
        }
        pollfd Fds[2] = {{WakeFd, POLLIN, 0}, {-1, 0, 0}};
        if (Bus != nullptr) {
            Fds[1].fd = sd_bus_get_fd(Bus);
            Fds[1].events = static_cast<short>(sd_bus_get_events(Bus));
        }
        if (poll(Fds, Bus != nullptr ? 2 : 1, PollTimeoutMs()) > 0 && (Fds[0].revents & POLLIN)) {
            std::uint64_t Count = 0;
            if (read(WakeFd, &Count, sizeof Count) < 0 && errno != EAGAIN) {
                // Nothing to drain.
            }
        }
    }
    if (Bus != nullptr) {
        Give();
        sd_bus_flush_close_unref(Bus);
        Bus = nullptr;
    }
    Phase = TPhase::Idle;
}

void Wake() {
    const std::uint64_t One = 1;
    if (WakeFd >= 0 && write(WakeFd, &One, sizeof One) < 0) {
        // The counter is full: the thread is awake anyway.
    }
}

// The thread starts with the first Hold; Lock is held.
void StartLocked() {
    if (Worker.joinable())
        return;
    WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Quit = false;
    Worker = std::thread(Run);
}

// Ends the thread at the process's exit if Shutdown was not called.
struct TAtExit {
    ~TAtExit() { Shutdown(); }
} AtExit;

} // namespace

void Hold(const TRequest& Request) {
    {
        const std::lock_guard<std::mutex> Guard(Lock);
        Asked = Request;
        Wanted = true;
        StartLocked();
    }
    Wake();
}

void Release() {
    {
        const std::lock_guard<std::mutex> Guard(Lock);
        if (!Wanted)
            return;
        Wanted = false;
    }
    Wake();
}

void SetUnavailableReport(std::function<void(const std::string&)> Callback) {
    const std::lock_guard<std::mutex> Guard(Lock);
    Report = std::move(Callback);
}

void Shutdown() {
    {
        const std::lock_guard<std::mutex> Guard(Lock);
        if (!Worker.joinable())
            return;
        Wanted = false;
        Quit = true;
    }
    Wake();
    Worker.join();
    const std::lock_guard<std::mutex> Guard(Lock);
    close(WakeFd);
    WakeFd = -1;
}

} // namespace KeepAwake
