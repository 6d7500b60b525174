#include "SystemEndRequests.h"

#include <QAbstractEventDispatcher>
#include <windows.h>

namespace GuiTest {

namespace {

// The messages Windows sends every top-level window when the user logs off
// or the system shuts down, handed to the message loop's native filters as
// the Windows platform of the window system hands them every message. The
// offscreen platform has no native windows to receive them.
void SendSessionEnd() {
    QAbstractEventDispatcher* Dispatcher = QAbstractEventDispatcher::instance();
    MSG Msg{};
    qintptr Result = 0;
    Msg.message = WM_QUERYENDSESSION;
    Msg.lParam = ENDSESSION_LOGOFF;
    Dispatcher->filterNativeEvent("windows_generic_MSG", &Msg, &Result);
    Msg.message = WM_ENDSESSION;
    Msg.wParam = TRUE;
    Dispatcher->filterNativeEvent("windows_generic_MSG", &Msg, &Result);
}

} // namespace

const std::vector<TEndRequest>& SystemEndRequests() {
    static const std::vector<TEndRequest> Requests = {{"SessionEnd", SendSessionEnd, true}};
    return Requests;
}

} // namespace GuiTest
