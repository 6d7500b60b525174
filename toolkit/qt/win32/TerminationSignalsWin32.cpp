#include "Application.h"
#include "TerminationSignals.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <windows.h>

namespace {

// Windows asks every program whether the session may end
// (WM_QUERYENDSESSION), then tells it that it ends (WM_ENDSESSION); after
// that the process may be stopped at any moment. At the question the
// program says yes and ends its loops, so the windows go and the device
// volume is back as after "Kilépés", before the process is stopped.
class TSessionEndFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr* Result) override {
        if (Type != "windows_generic_MSG")
            return false;
        const MSG* Msg = static_cast<const MSG*>(Message);
        if (Msg->message == WM_QUERYENDSESSION ||
            (Msg->message == WM_ENDSESSION && Msg->wParam != FALSE)) {
            if (Application != nullptr)
                Application->Terminate();
            if (Result != nullptr)
                *Result = Msg->message == WM_QUERYENDSESSION ? TRUE : 0;
            return true;
        }
        return false;
    }
};

} // namespace

struct TTerminationSignals::TState {
    TSessionEndFilter Filter;
};

TTerminationSignals::TTerminationSignals() : FState(std::make_unique<TState>()) {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->installNativeEventFilter(&FState->Filter);
}

TTerminationSignals::~TTerminationSignals() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(&FState->Filter);
}
