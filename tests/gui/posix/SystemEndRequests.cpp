/*
 * Lists the POSIX end requests as SIGTERM, SIGINT and SIGHUP, each raised by the calling process
 * on itself.
 */
#include "SystemEndRequests.h"

#include <csignal>

namespace GuiTest {

const std::vector<TEndRequest>& SystemEndRequests() {
    // Built once on the first call, so later calls return the same list.
    static const std::vector<TEndRequest> Requests = {
        {"Sigterm", [] { std::raise(SIGTERM); }, false},
        {"Sigint", [] { std::raise(SIGINT); }, false},
        {"Sighup", [] { std::raise(SIGHUP); }, false},
    };
    return Requests;
}

} // namespace GuiTest
