// The values of a form stream's text, and the conversions and error messages
// that the published properties and the form reader share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A stored value as the stream holds it, before a setter gives it a type.
struct TStoredValue {
    enum TKind { vkInteger, vkFloat, vkIdent, vkString, vkBinary };
    TKind Kind = vkInteger;
    std::int64_t Integer = 0;        // vkInteger
    std::string Text;                // vkFloat (its decimal text), vkIdent, vkString
    std::vector<std::uint8_t> Bytes; // vkBinary
};

// For the templates of PublishedProperties.h and for the form reader.
namespace FormStreamDetail {
// EReadError for a value of the wrong kind, or out of the property's range.
// FIXME: Property is not used (the reader puts the component and property in
// front of the message), yet every caller passes it; drop the parameter.
[[noreturn]] void WrongKind(const std::string& Property, const TStoredValue& Value);
[[noreturn]] void OutOfRange(const std::string& Property, const TStoredValue& Value);
// The shortest decimal that reads back to the same bits ("0.5", "1E-5";
// "NaN", "Inf" and "-Inf" for the values that have no decimal).
std::string FloatText(float Value);
// A float from a vkFloat or vkInteger value (or the texts above); EReadError
// for any other value and for a number outside the range of float.
float FloatFromText(const std::string& Property, const TStoredValue& Value);
} // namespace FormStreamDetail
