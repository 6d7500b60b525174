/*
 * Forwards capability and volume queries to the system's wave-out calls, copying the results into
 * the plain types of SystemWaveOut.h; each returns the system's result code unchanged.
 */
#include "SystemWaveOut.h"

#include <cstring>
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

namespace SystemWaveOut {

std::uint32_t GetCaps(std::uintptr_t Device, TCaps* Caps) {
    WAVEOUTCAPSA System{};
    const MMRESULT Result = waveOutGetDevCapsA(Device, &System, sizeof System);
    if (Result != MMSYSERR_NOERROR)
        return Result;
    Caps->Mid = System.wMid;
    Caps->Pid = System.wPid;
    Caps->DriverVersion = System.vDriverVersion;
    static_assert(sizeof Caps->Name == sizeof System.szPname);
    std::memcpy(Caps->Name, System.szPname, sizeof Caps->Name);
    // Forcing the last byte to NUL keeps Name terminated even when the system fills all of
    // szPname.
    Caps->Name[sizeof Caps->Name - 1] = '\0';
    Caps->Formats = System.dwFormats;
    Caps->Channels = System.wChannels;
    Caps->Support = System.dwSupport;
    return MMSYSERR_NOERROR;
}

std::uint32_t GetVolume(std::uintptr_t Device, std::uint32_t* Volume) {
    DWORD Value = 0;
    const MMRESULT Result = waveOutGetVolume(reinterpret_cast<HWAVEOUT>(Device), &Value);
    // On failure *Volume is left as the caller had it.
    if (Result == MMSYSERR_NOERROR)
        *Volume = Value;
    return Result;
}

std::uint32_t SetVolume(std::uintptr_t Device, std::uint32_t Volume) {
    return waveOutSetVolume(reinterpret_cast<HWAVEOUT>(Device), Volume);
}

} // namespace SystemWaveOut
