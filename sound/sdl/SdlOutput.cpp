#include "SdlOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace SdlAudio {

namespace {

constexpr const char* LatencyVariable = "PULSE_LATENCY_MSEC";

// Runs while the process starts, before main: no other thread exists yet.
struct TLatencyRequest {
    TLatencyRequest() {
        SDL_setenv(LatencyVariable, std::to_string(RequestedPulseLatencyMs).c_str(), 0);
    }
} LatencyRequest;

const char* MediaRole(const char* Driver) {
    // PipeWire's own roles are capitalised; PulseAudio's are not.
    return Driver != nullptr && std::strcmp(Driver, "pipewire") == 0 ? "Production" : "production";
}

} // namespace

void SetIdentity(const char* ApplicationName, const char* IconName) {
    SDL_SetHint(SDL_HINT_APP_NAME, ApplicationName);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, ApplicationName);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, ApplicationName);
    // SDL names no icon: the PulseAudio client library adds the properties
    // in PULSE_PROP to its connection (on SDL's PulseAudio driver, and on
    // ALSA through its PulseAudio plugin), the PipeWire library those in
    // PIPEWIRE_PROPS to its streams. A user's own setting is kept.
    const std::string Icon(IconName);
    SDL_setenv("PULSE_PROP",
               ("application.icon_name=\"" + Icon + "\" media.role=\"production\"").c_str(), 0);
    SDL_setenv("PIPEWIRE_PROPS", ("{ application.icon-name = \"" + Icon + "\" }").c_str(), 0);
}

SDL_AudioDeviceID OpenOutput(const SDL_AudioSpec& Want, SDL_AudioSpec* Have) {
    // SDL would otherwise install its own SIGINT and SIGTERM handlers where
    // none is set; the programs end on those signals their own way.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 0;
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, MediaRole(SDL_GetCurrentAudioDriver()));
    const SDL_AudioDeviceID Device = SDL_OpenAudioDevice(nullptr, 0, &Want, Have, 0);
    if (Device == 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return Device;
}

void CloseOutput(SDL_AudioDeviceID Device) {
    SDL_CloseAudioDevice(Device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

unsigned long HeldByServerMs(unsigned long MaxMs) {
    const char* Driver = SDL_GetCurrentAudioDriver();
    const char* Value = std::getenv(LatencyVariable);
    if (Driver == nullptr || std::strcmp(Driver, "pulseaudio") != 0 || Value == nullptr ||
        *Value < '0' || *Value > '9')
        return 0;
    char* End = nullptr;
    errno = 0;
    const unsigned long Ms = std::strtoul(Value, &End, 10);
    if (*End != '\0')
        return 0;
    return errno == ERANGE ? MaxMs : std::min(Ms, MaxMs);
}

} // namespace SdlAudio
