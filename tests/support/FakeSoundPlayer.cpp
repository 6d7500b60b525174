/*
 * Records each PlaySoundA call into the shared FakeSoundPlayer and plays nothing; Plays keeps only
 * the calls that gave a sound.
 */
#include "FakeSoundPlayer.h"

#include "FakeVolume.h"

#include <cstring>

TFakeSoundPlayer FakeSoundPlayer;

std::vector<TPlayCall> TFakeSoundPlayer::Plays() const {
    std::vector<TPlayCall> Out;
    for (const TPlayCall& Call : Calls)
        if (!Call.Stop)
            Out.push_back(Call);
    return Out;
}

BOOL PlaySoundA(const char* pszSound, HMODULE, DWORD fdwSound) {
    const auto* Image = reinterpret_cast<const std::uint8_t*>(pszSound);
    std::uint32_t DataSize = 0;
    if (Image != nullptr)
        std::memcpy(&DataSize, Image + 40, 4); // little-endian host
    // VolumeCallsBefore lets a test tell whether a sound started before or after a given volume
    // call.
    FakeSoundPlayer.Calls.push_back(
        {Image == nullptr, fdwSound, Image, DataSize, FakeVolume.Calls.size()});
    return 1;
}
