/*
 * Writes and reads the 44-byte little-endian header of the WAV image and works out its data size.
 * The byte helpers put every multi-byte field low byte first on any host. The format overload
 * turns a TToneFormat into the three 32-bit flags and hands off to the flag overload, which fills
 * the header in one pass.
 */
#include "WaveImage.h"

#include <cstring>

namespace {

void Put16(std::uint8_t* At, std::uint32_t Value) {
    At[0] = static_cast<std::uint8_t>(Value);
    At[1] = static_cast<std::uint8_t>(Value >> 8);
}

void Put32(std::uint8_t* At, std::uint32_t Value) {
    Put16(At, Value & 0xFFFFu);
    Put16(At + 2, Value >> 16);
}

std::uint16_t Get16(const std::uint8_t* At) {
    return static_cast<std::uint16_t>(At[0] | (At[1] << 8));
}

std::uint32_t Get32(const std::uint8_t* At) {
    return Get16(At) | (std::uint32_t{Get16(At + 2)} << 16);
}

} // namespace

void WriteWaveHeader(TLongBool Stereo, TLongBool SixteenBits, TLongBool HighRate,
                     std::uint32_t DataSize, TWaveHeader& Header) {
    const std::uint32_t Channels = Stereo != 0 ? 2 : 1;
    const std::uint32_t Bits = SixteenBits != 0 ? 16 : 8;
    const std::uint32_t Rate = HighRate != 0 ? 96000 : 44100;
    // Bytes per frame: 16-bit stereo gives 16 / 8 x 2 = 4.
    const std::uint32_t BlockAlign = Bits / 8 * Channels;
    std::uint8_t* H = Header.Bytes;
    std::memcpy(H + 0, "RIFF", 4);
    // The RIFF chunk covers the form type, the format chunk and the data
    // chunk; the spare bytes after the data are not part of it.
    Put32(H + 4, DataSize + 36);
    std::memcpy(H + 8, "WAVE", 4);
    std::memcpy(H + 12, "fmt ", 4);
    Put32(H + 16, 16);
    // Format tag 1: uncompressed PCM.
    Put16(H + 20, 1);
    Put16(H + 22, Channels);
    Put32(H + 24, Rate);
    Put32(H + 28, Channels * Rate * (Bits / 8));
    Put16(H + 32, BlockAlign);
    Put16(H + 34, Bits);
    std::memcpy(H + 36, "data", 4);
    Put32(H + 40, DataSize);
}

void WriteWaveHeader(const TToneFormat& Format, std::uint32_t DataSize, TWaveHeader& Header) {
    WriteWaveHeader(ToLongBool(Format.Stereo), ToLongBool(Format.Resolution == tg16Bit),
                    ToLongBool(Format.Quality == tgHiQ), DataSize, Header);
}

std::uint32_t WaveDataSize(TTGResolution Resolution, TTGQuality Quality, bool Stereo,
                           std::int16_t Duration) {
    if (Duration <= 0)
        return 0;
    const std::int64_t BytesPerSample = Resolution == tg16Bit ? 2 : 1;
    const std::int64_t RateCode = Quality == tgHiQ ? 960 : 441;
    // Duration is at most 32767, so the 64-bit product never overflows. The largest size, 2 x
    // 32767 x 960 / 10 doubled, is 12582528, which fits the 32-bit result.
    std::int64_t Size = BytesPerSample * Duration * RateCode / 10;
    if (Stereo)
        Size *= 2;
    return static_cast<std::uint32_t>(Size);
}

// Reads each field at the offset WriteWaveHeader writes it to. The tags and the format chunk's
// length are not returned.
TWaveHeaderFields ReadWaveHeaderFields(const std::uint8_t* H) {
    return TWaveHeaderFields{Get32(H + 4),  Get16(H + 20), Get16(H + 22), Get32(H + 24),
                             Get32(H + 28), Get16(H + 32), Get16(H + 34), Get32(H + 40)};
}
