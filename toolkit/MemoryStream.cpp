/*
 * Reads and writes raw bytes at a movable position in a byte vector that grows on write.
 */
#include "MemoryStream.h"

#include <cstring>

void TMemoryStream::ReadBuffer(void* Buffer, std::size_t Count) {
    // Zero when the position lies past the end, which SetPosition allows, so any non-zero read
    // there fails.
    const std::size_t Left = FPosition < FBytes.size() ? FBytes.size() - FPosition : 0;
    if (Count > Left)
        throw EReadError("Stream read error");
    if (Count > 0)
        std::memcpy(Buffer, FBytes.data() + FPosition, Count);
    FPosition += Count;
}

void TMemoryStream::WriteBuffer(const void* Buffer, std::size_t Count) {
    if (Count == 0)
        return;
    // Compared by subtraction so FPosition + Count below cannot overflow.
    if (Count > FBytes.max_size() - FPosition)
        throw std::length_error("Stream write error");
    // A position beyond the end leaves zero bytes in the gap.
    if (FPosition + Count > FBytes.size())
        FBytes.resize(FPosition + Count);
    std::memcpy(FBytes.data() + FPosition, Buffer, Count);
    FPosition += Count;
}

void TMemoryStream::SetPosition(std::size_t Value) {
    FPosition = Value;
}
