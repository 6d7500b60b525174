/*
 * Reads option values strictly, ending the command through Fail on text that is not wholly a value
 * and warning through Warn when a value had to be changed. The setters of the option table call
 * these, then compare what the component stored with what was asked.
 */
#include "OptionValues.h"

#include "Diagnostics.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ToneGenCli {

long ParseInteger(const std::string& Option, const std::string& Text) {
    char* End = nullptr;
    const long Value = std::strtol(Text.c_str(), &End, 10);
    // End must reach the terminator, so "12abc" and "" fail while "-5" passes.
    if (Text.empty() || End == Text.c_str() || *End != '\0')
        Fail(Option + ": " + Quoted(Text) + " is not a number");
    return Value;
}

float ParseReal(const std::string& What, const std::string& Option, const std::string& Text) {
    char* End = nullptr;
    const float Value = std::strtof(Text.c_str(), &End);
    // The text "nan" is rejected as not a number; only infinities are clamped below.
    if (Text.empty() || End == Text.c_str() || *End != '\0' || std::isnan(Value))
        Fail(Option + ": " + Quoted(Text) + " is not a number");
    if (std::isinf(Value)) {
        const float Clamped = std::signbit(Value) ? -FLT_MAX : FLT_MAX;
        Warn(What + " " + Text + " is too large for a 32-bit float; using " + Real(Clamped));
        return Clamped;
    }
    return Value;
}

std::int16_t To16Bit(long Value) {
    constexpr long Lo = std::numeric_limits<std::int16_t>::min();
    constexpr long Hi = std::numeric_limits<std::int16_t>::max();
    // For example, 70000 gives 32767 and -70000 gives -32768.
    return static_cast<std::int16_t>(Value < Lo ? Lo : Value > Hi ? Hi : Value);
}

void WarnIfClamped(const std::string& What, const std::string& Text, long Asked, long Used, long Lo,
                   long Hi) {
    if (Asked != Used)
        Warn(What + " " + Text + " is outside " + std::to_string(Lo) + " to " + std::to_string(Hi) +
             "; using " + std::to_string(Used));
}

TTGWave ParseWaveform(const std::string& Option, const std::string& Text) {
    static const char* const Names[] = {"sine", "square", "triangle", "sawtooth", "noise"};
    // Names is indexed by the enum value, so its order must follow TTGWave from tgSine to tgNoise.
    for (int W = tgSine; W <= tgNoise; ++W)
        if (Text == Names[W])
            return static_cast<TTGWave>(W);
    Fail(Option + ": " + Quoted(Text) + " is not a waveform (sine, square, triangle, sawtooth, " +
         "noise)");
}

std::vector<std::string> Split(const std::string& Text, char Separator) {
    std::vector<std::string> Parts;
    std::string::size_type Start = 0;
    for (;;) {
        const auto At = Text.find(Separator, Start);
        // At is npos after the last separator, so substr takes the rest. "a::b" gives a, an empty
        // field and b, and "" gives one empty field.
        Parts.push_back(Text.substr(Start, At - Start));
        if (At == std::string::npos)
            return Parts;
        Start = At + 1;
    }
}

} // namespace ToneGenCli
