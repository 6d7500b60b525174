// The system's wave-out calls, behind plain types: the system's header
// defines the same names as MMSystem.h (as macros and other types), so the
// two never meet in one file.
#pragma once

#include <cstdint>

namespace SystemWaveOut {

// The capability record's fields the tone generator reads.
struct TCaps {
    std::uint16_t Mid;
    std::uint16_t Pid;
    std::uint32_t DriverVersion;
    char Name[32];
    std::uint32_t Formats;
    std::uint16_t Channels;
    std::uint32_t Support;
};

// Each returns the system's result code (0 on success).
std::uint32_t GetCaps(std::uintptr_t Device, TCaps* Caps);
std::uint32_t GetVolume(std::uintptr_t Device, std::uint32_t* Volume);
std::uint32_t SetVolume(std::uintptr_t Device, std::uint32_t Volume);

} // namespace SystemWaveOut
