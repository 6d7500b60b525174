// The memory stream that binary properties are read from and written into,
// and EReadError, which it throws for a read past its end and the form reader
// throws for any fault of a stored form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

// A failed read of a form stream or of a stream's bytes.
class EReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes in memory with a position, for the readers and writers of binary
// properties. Reading past the end fails with EReadError("Stream read error")
// and reads nothing.
class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> Bytes) : FBytes(std::move(Bytes)) {}

    void ReadBuffer(void* Buffer, std::size_t Count);
    void WriteBuffer(const void* Buffer, std::size_t Count); // at the position, growing the stream
    std::size_t Position() const { return FPosition; }
    void SetPosition(std::size_t Value);
    std::size_t Size() const { return FBytes.size(); }
    const std::vector<std::uint8_t>& Bytes() const { return FBytes; }

private:
    std::vector<std::uint8_t> FBytes;
    std::size_t FPosition = 0;
};
