// Keeping the machine awake on Windows: a power request of the process
// (PowerCreateRequest, PowerSetRequest) that the system requires to stay
// awake. `powercfg /requests` lists it with its reason; the display still
// turns off as the user set it. The calls are local and return at once, so
// they run on the caller's thread.
#include "KeepAwake.h"
#include "Utf8Wide.h"

#include <mutex>
#include <windows.h>

namespace KeepAwake {

namespace {

std::mutex Lock;
HANDLE Request = nullptr;
std::function<void(const std::string&)> Unavailable;
bool Reported = false;

void ReportOnce(const std::string& Why) {
    if (Reported || !Unavailable)
        return;
    Reported = true;
    Unavailable(Why);
}

void ReleaseLocked() {
    if (Request == nullptr)
        return;
    PowerClearRequest(Request, PowerRequestSystemRequired);
    CloseHandle(Request);
    Request = nullptr;
}

} // namespace

void Hold(const TRequest& What) {
    std::lock_guard Guard(Lock);
    if (Request != nullptr)
        return;
    // The reason is copied by the system when the request is made.
    std::wstring Reason = Win32::WideFromUtf8(What.Reason.empty() ? What.Application : What.Reason);
    REASON_CONTEXT Context{};
    Context.Version = POWER_REQUEST_CONTEXT_VERSION;
    Context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    Context.Reason.SimpleReasonString = Reason.data();
    const HANDLE Made = PowerCreateRequest(&Context);
    if (Made == INVALID_HANDLE_VALUE || Made == nullptr) {
        ReportOnce("the system refused a power request");
        return;
    }
    if (!PowerSetRequest(Made, PowerRequestSystemRequired)) {
        CloseHandle(Made);
        ReportOnce("the system refused a power request");
        return;
    }
    Request = Made;
}

void Release() {
    std::lock_guard Guard(Lock);
    ReleaseLocked();
}

void SetUnavailableReport(std::function<void(const std::string& Why)> Report) {
    std::lock_guard Guard(Lock);
    Unavailable = std::move(Report);
}

void Shutdown() {
    std::lock_guard Guard(Lock);
    ReleaseLocked();
}

} // namespace KeepAwake
