// The device volume on Windows: the system's own wave-out volume. Since
// Windows Vista that volume is the process's own (its audio session's), so no
// other program shares it: holding it is reading it, and releasing it is
// setting it back.
#include "DeviceVolumeSwitch.h"
#include "MMSystem.h"
#include "SystemWaveOut.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<bool> Enabled{true};

} // namespace

void SetDeviceVolumeEnabled(bool Value) {
    Enabled = Value;
}

MMRESULT waveOutGetDevCapsA(UINT_PTR uDeviceID, WAVEOUTCAPSA* pwoc, std::uint32_t cbwoc) {
    if (!Enabled)
        return MMSYSERR_ERROR;
    if (pwoc == nullptr || cbwoc < sizeof(WAVEOUTCAPSA))
        return MMSYSERR_INVALPARAM;
    SystemWaveOut::TCaps Caps{};
    const MMRESULT Result = SystemWaveOut::GetCaps(uDeviceID, &Caps);
    if (Result != MMSYSERR_NOERROR)
        return Result;
    *pwoc = WAVEOUTCAPSA{};
    pwoc->wMid = Caps.Mid;
    pwoc->wPid = Caps.Pid;
    pwoc->vDriverVersion = Caps.DriverVersion;
    std::memcpy(pwoc->szPname, Caps.Name, sizeof pwoc->szPname);
    pwoc->dwFormats = Caps.Formats;
    pwoc->wChannels = Caps.Channels;
    pwoc->dwSupport = Caps.Support;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(UINT_PTR uDeviceID, std::uint32_t* pdwVolume) {
    if (!Enabled)
        return MMSYSERR_ERROR;
    if (pdwVolume == nullptr)
        return MMSYSERR_INVALPARAM;
    return SystemWaveOut::GetVolume(uDeviceID, pdwVolume);
}

MMRESULT waveOutSetVolume(UINT_PTR uDeviceID, std::uint32_t dwVolume) {
    if (!Enabled)
        return MMSYSERR_ERROR;
    return SystemWaveOut::SetVolume(uDeviceID, dwVolume);
}

MMRESULT waveOutHoldVolume(UINT_PTR uDeviceID, std::uint32_t* pdwVolume) {
    return waveOutGetVolume(uDeviceID, pdwVolume);
}

MMRESULT waveOutReleaseVolume(UINT_PTR uDeviceID, std::uint32_t dwVolume) {
    return waveOutSetVolume(uDeviceID, dwVolume);
}
