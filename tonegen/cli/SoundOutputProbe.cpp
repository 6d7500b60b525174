/*
 * Builds a WAV image in memory from a header and one zeroed sample, and reports whether the system
 * sound player accepted it for a background play.
 */
#include "SoundOutputProbe.h"

#include "MMSystem.h"
#include "WaveImage.h"

#include <cstdint>
#include <cstring>

namespace ToneGenCli {

bool SoundOutputAvailable() {
    // One silent frame of 16-bit mono at 44100 Hz.
    constexpr std::uint32_t DataSize = 2;
    TWaveHeader Header;
    WriteWaveHeader(TToneFormat{.Resolution = tg16Bit, .Quality = tgLoQ, .Stereo = false}, DataSize,
                    Header);
    std::uint8_t Image[WaveHeaderSize + DataSize] = {};
    std::memcpy(Image, Header.Bytes, WaveHeaderSize);
    const bool Opened =
        PlaySoundA(reinterpret_cast<const char*>(Image), nullptr, SND_MEMORY | SND_ASYNC) != 0;
    // Stopped before returning, while the local Image still exists, whatever the start's result.
    PlaySoundA(nullptr, nullptr, 0);
    return Opened;
}

} // namespace ToneGenCli
