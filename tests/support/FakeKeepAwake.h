// The keep-awake layer for window tests: records each Hold and Release that
// changed something, with what the main window showed at that moment.
#pragma once

#include "KeepAwake.h"

#include <functional>
#include <string>
#include <vector>

struct TFakeKeepAwake {
    bool Held = false;
    KeepAwake::TRequest Request;
    // "hold" and "release", in order; a Hold while held or a Release while
    // not held changes nothing and is not listed.
    std::vector<std::string> Calls;
    // Called at each listed call, after it is listed.
    std::function<void(const std::string& Call)> OnCall;
};

extern TFakeKeepAwake FakeKeepAwake;
