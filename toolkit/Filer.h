// Defined properties: how a component's DefineProperties stores values beyond
// its published properties (a binary block, a value computed from its state)
// through the filer of the form reader or writer.
#pragma once

#include "MemoryStream.h"

#include <cstdint>
#include <functional>
#include <string>

class TReader;
class TWriter;

// What a component's DefineProperties is given: while writing, the filer
// calls each writer whose HasData is true; while reading, it calls the reader
// of the property whose name the stream holds.
class TFiler {
public:
    virtual ~TFiler() = default;
    // A property stored as one ordinary value (an integer, say).
    virtual void DefineProperty(const std::string& Name, std::function<void(TReader&)> ReadData,
                                std::function<void(TWriter&)> WriteData, bool HasData) = 0;
    // A property stored as bytes. The reader is given a stream holding
    // exactly the stored bytes; what the writer writes is stored.
    virtual void DefineBinaryProperty(const std::string& Name,
                                      std::function<void(TMemoryStream&)> ReadData,
                                      std::function<void(TMemoryStream&)> WriteData,
                                      bool HasData) = 0;
};

// The value reader handed to a defined property's reader.
class TReader {
public:
    virtual ~TReader() = default;
    virtual std::int32_t ReadInteger() = 0; // EReadError when the value is not a 32-bit integer
};

// The value writer handed to a defined property's writer.
class TWriter {
public:
    virtual ~TWriter() = default;
    virtual void WriteInteger(std::int32_t Value) = 0;
};
