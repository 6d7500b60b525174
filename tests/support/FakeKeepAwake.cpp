/*
 * Stands in for the keep-awake layer: Hold and Release flip the shared FakeKeepAwake state, list
 * each call that changed it and then tell OnCall; the other two calls do nothing.
 */
#include "FakeKeepAwake.h"

TFakeKeepAwake FakeKeepAwake;

namespace KeepAwake {

void Hold(const TRequest& Request) {
    // A second Hold keeps the first request.
    if (FakeKeepAwake.Held)
        return;
    FakeKeepAwake.Held = true;
    FakeKeepAwake.Request = Request;
    FakeKeepAwake.Calls.push_back("hold");
    if (FakeKeepAwake.OnCall)
        FakeKeepAwake.OnCall("hold");
}

void Release() {
    if (!FakeKeepAwake.Held)
        return;
    FakeKeepAwake.Held = false;
    FakeKeepAwake.Calls.push_back("release");
    if (FakeKeepAwake.OnCall)
        FakeKeepAwake.OnCall("release");
}

void SetUnavailableReport(std::function<void(const std::string&)>) {}
void Shutdown() {}

} // namespace KeepAwake
