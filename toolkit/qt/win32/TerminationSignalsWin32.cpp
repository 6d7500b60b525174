#include "Application.h"
#include "TerminationSignals.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <windows.h>

namespace {

// Windows asks every program whether the session may end
// (WM_QUERYENDSESSION), then tells it that it ends (WM_ENDSESSION); once
// that message has been handled the process may be stopped at any moment,
// before its loops have unwound. At the question the program says yes and
// ends its loops; when told, it lets go of the sound and puts the device
// volume back before it answers, and the windows go as after "Kilépés" if
// the process lives on that long.
class TSessionEndFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr* Result) override {
        if (Type != "windows_generic_MSG")
            return false;
        const MSG* Msg = static_cast<const MSG*>(Message);
        if (Msg->message == WM_QUERYENDSESSION) {
            if (Application != nullptr)
                Application->Terminate();
            if (Result != nullptr)
                *Result = TRUE;
            return true;
        }
        if (Msg->message == WM_ENDSESSION && Msg->wParam != FALSE) {
            if (Application != nullptr)
                Application->EndSession();
            if (Result != nullptr)
                *Result = 0;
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
