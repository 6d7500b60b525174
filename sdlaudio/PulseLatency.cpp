/*
 * Sets PULSE_LATENCY_MSEC for an open output where it is unset, removes it afterwards, and reads
 * back the latency it asks the server for.
 */
#include "PulseLatency.h"

#include <SDL.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace SdlAudio {

namespace {

constexpr const char* Variable = "PULSE_LATENCY_MSEC";

} // namespace

void TPulseLatencyRequest::Make() {
    if (FMade || std::getenv(Variable) != nullptr)
        return;
    setenv(Variable, std::to_string(RequestedPulseLatencyMs).c_str(), 0);
    FMade = true;
}

void TPulseLatencyRequest::Withdraw() {
    if (FMade)
        unsetenv(Variable);
    FMade = false;
}

unsigned long HeldByServerMs(unsigned long MaxMs) {
    const char* Driver = SDL_GetCurrentAudioDriver();
    const char* Value = std::getenv(Variable);
    // Requiring a leading digit rejects the sign and spaces that strtoul would accept.
    if (Driver == nullptr || std::strcmp(Driver, "pulseaudio") != 0 || Value == nullptr ||
        *Value < '0' || *Value > '9')
        return 0;
    char* End = nullptr;
    errno = 0;
    const unsigned long Ms = std::strtoul(Value, &End, 10);
    if (*End != '\0')
        return 0;
    // An overflow gives MaxMs; "500" with MaxMs 400 gives 400.
    return errno == ERANGE ? MaxMs : std::min(Ms, MaxMs);
}

} // namespace SdlAudio
