#include "SystemEndRequests.h"

#include <csignal>

namespace GuiTest {

const std::vector<TEndRequest>& SystemEndRequests() {
    static const std::vector<TEndRequest> Requests = {
        {"Sigterm", [] { std::raise(SIGTERM); }},
        {"Sigint", [] { std::raise(SIGINT); }},
        {"Sighup", [] { std::raise(SIGHUP); }},
    };
    return Requests;
}

} // namespace GuiTest
