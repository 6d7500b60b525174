#include "Timer.h"

#include <QTimer>
#include <algorithm>
#include <limits>

namespace {

// Linux lets a wait that has long to go end later than asked, by 0.1 % of
// its length and by up to 100 ms, to gather wake-ups. A step of three
// minutes would then end up to a tenth of a second late. So a long period is
// waited for in legs: the first ends a second before the deadline (its lateness
// does not matter), and the last, a second long, may end at most a
// millisecond late.
constexpr std::chrono::milliseconds LastLeg{1000};

} // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FTimer(new QTimer) {
    // Qt's default coarse timers may fire up to 5 % late.
    FTimer->setTimerType(Qt::PreciseTimer);
    FTimer->setSingleShot(true);
    QObject::connect(FTimer, &QTimer::timeout, FTimer, [this] { Elapsed(); });
    Restart();
}

TTimer::~TTimer() {
    delete FTimer;
}

void TTimer::SetInterval(unsigned Value) {
    if (Value == FInterval)
        return;
    FInterval = Value;
    Restart();
}

void TTimer::SetEnabled(bool Value) {
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    Restart();
}

void TTimer::Restart() {
    FTimer->stop();
    if (!FEnabled || FInterval == 0)
        return;
    FDeadline = TClock::now() + std::chrono::milliseconds(FInterval);
    WaitForDeadline();
}

void TTimer::WaitForDeadline() {
    using std::chrono::milliseconds;
    // Rounded up, so that the wait never ends before the deadline.
    milliseconds Left = std::chrono::ceil<milliseconds>(FDeadline - TClock::now());
    if (Left > LastLeg)
        Left -= LastLeg;
    const milliseconds::rep Leg =
        std::clamp<milliseconds::rep>(Left.count(), 0, std::numeric_limits<int>::max());
    FTimer->start(static_cast<int>(Leg));
}

void TTimer::Elapsed() {
    const TClock::time_point Now = TClock::now();
    if (Now < FDeadline) {
        WaitForDeadline();
        return;
    }
    // The next period follows on from this one's deadline, so that the
    // events do not drift; one that is already past is not made up for.
    FDeadline += std::chrono::milliseconds(FInterval);
    if (FDeadline <= Now)
        FDeadline = Now + std::chrono::milliseconds(FInterval);
    WaitForDeadline();
    // A period that ends while the handler still runs (in a modal loop it
    // opened) raises no second event inside it.
    if (FInHandler || !OnTimer)
        return;
    // The handler may change the interval or disable the timer, which starts
    // over or stops what was just set up.
    FInHandler = true;
    OnTimer(this);
    FInHandler = false;
}
