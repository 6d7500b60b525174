#include "StoredValue.h"

#include "MemoryStream.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// A stored value as a message shows it; long texts are cut, since the text
// may come from a hostile stream.
std::string ValueText(const TStoredValue& Value) {
    constexpr std::size_t MaxText = 40;
    auto Cut = [](const std::string& S) {
        return S.size() <= MaxText ? S : S.substr(0, MaxText) + "...";
    };
    switch (Value.Kind) {
    case TStoredValue::vkInteger:
        return std::to_string(Value.Integer);
    case TStoredValue::vkFloat:
    case TStoredValue::vkIdent:
        return Cut(Value.Text);
    case TStoredValue::vkString:
        return "'" + Cut(Value.Text) + "'";
    case TStoredValue::vkBinary:
        return "binary value of " + std::to_string(Value.Bytes.size()) + " bytes";
    }
    return {};
}

bool IsNonFiniteText(const std::string& Text) {
    return Text == "NaN" || Text == "Inf" || Text == "-Inf";
}

} // namespace

namespace FormStreamDetail {

// The reader puts the component and property in front of these messages.
[[noreturn]] void WrongKind(const std::string&, const TStoredValue& Value) {
    throw EReadError("Invalid property value " + ValueText(Value));
}

[[noreturn]] void OutOfRange(const std::string&, const TStoredValue& Value) {
    throw EReadError("Property value " + ValueText(Value) + " out of range");
}

std::string FloatText(float Value) {
    if (std::isnan(Value))
        return "NaN";
    if (std::isinf(Value))
        return Value < 0 ? "-Inf" : "Inf";
    // "-0" would read back as the integer 0 and lose its sign.
    if (Value == 0.0f && std::signbit(Value))
        return "-0.0";
    char Buffer[32];
    const auto R = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    std::string Text(Buffer, R.ptr);
    // "1e-05" becomes "1E-5" and "1e+20" becomes "1E20".
    const std::size_t E = Text.find('e');
    if (E != std::string::npos) {
        std::string Mantissa = Text.substr(0, E);
        std::string Exponent = Text.substr(E + 1);
        std::string Sign;
        if (!Exponent.empty() && (Exponent[0] == '+' || Exponent[0] == '-')) {
            if (Exponent[0] == '-')
                Sign = "-";
            Exponent.erase(0, 1);
        }
        while (Exponent.size() > 1 && Exponent[0] == '0')
            Exponent.erase(0, 1);
        Text = Mantissa + "E" + Sign + Exponent;
    }
    return Text;
}

float FloatFromText(const std::string& Property, const TStoredValue& Value) {
    if (Value.Kind == TStoredValue::vkInteger)
        return static_cast<float>(Value.Integer);
    if (Value.Kind != TStoredValue::vkFloat && Value.Kind != TStoredValue::vkIdent)
        WrongKind(Property, Value);
    if (IsNonFiniteText(Value.Text)) {
        if (Value.Text == "NaN")
            return std::numeric_limits<float>::quiet_NaN();
        return Value.Text == "Inf" ? std::numeric_limits<float>::infinity()
                                   : -std::numeric_limits<float>::infinity();
    }
    if (Value.Kind != TStoredValue::vkFloat)
        WrongKind(Property, Value);
    const char* First = Value.Text.data();
    const char* Last = First + Value.Text.size();
    // from_chars takes no leading '+', and would take "inf" and "nan",
    // which the check above has already dealt with in their stored spelling.
    float F = 0;
    const auto R = std::from_chars(First, Last, F);
    if (R.ec == std::errc::result_out_of_range)
        OutOfRange(Property, Value);
    if (R.ec != std::errc() || R.ptr != Last || !std::isfinite(F))
        WrongKind(Property, Value);
    return F;
}

} // namespace FormStreamDetail
