// The ways the system asks the program to end (the termination signals on
// POSIX systems, the session's ending on Windows), each sent to this process
// as the system sends it; the first is the one a desktop sends when it logs
// out or shuts down. Made for each system in posix/ and win32/.
#pragma once

#include <vector>

namespace GuiTest {

struct TEndRequest {
    const char* Name;
    void (*Send)();
    // The system may stop the process as soon as the request has been
    // handled (the session's ending), so what the ending does is done when
    // Send returns; otherwise it is done from the message loop.
    bool DoneOnReturn;
};

const std::vector<TEndRequest>& SystemEndRequests();

// The first of them: what a desktop sends when it logs out or shuts down.
inline void SendDesktopEndRequest() {
    SystemEndRequests().front().Send();
}

} // namespace GuiTest
