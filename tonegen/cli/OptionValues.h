// The values of the tonegen command's options: numbers, waveform names and
// lists, read strictly. What cannot be read ends the command as bad input
// (Diagnostics.h), naming the option and the text as typed.
#pragma once

#include "ToneTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ToneGenCli {

// A whole decimal number. A number beyond the range of long comes back as
// the nearer end of that range (strtol's own answer), which every property
// then clamps like any other out-of-range value.
// FIXME: strtol (and strtof in ParseReal) also takes leading blanks and a
// '+' sign, so ' +440' is read as 440; the usage does not say so.
long ParseInteger(const std::string& Option, const std::string& Text);

// A real number, which the component stores as a 32-bit float. What names
// the value in a warning (an option, or an option and a field). A magnitude
// beyond that type (1e39, inf) is clamped to the largest float of its sign,
// with a warning, and a magnitude too small for it becomes what strtof makes
// of it (0 or a tiny float).
float ParseReal(const std::string& What, const std::string& Option, const std::string& Text);

// Properties are 16-bit; a number beyond that is first brought to the
// nearest 16-bit value, so that it clamps like any other out-of-range value
// instead of wrapping around.
std::int16_t To16Bit(long Value);

// Warns when the property did not take the number asked for. Text is the
// number as it was typed, so that one too large for long is named as given.
void WarnIfClamped(const std::string& What, const std::string& Text, long Asked, long Used, long Lo,
                   long Hi);

// sine, square, triangle, sawtooth or noise.
TTGWave ParseWaveform(const std::string& Option, const std::string& Text);

// The fields of Text between separators, empty ones included.
std::vector<std::string> Split(const std::string& Text, char Separator);

} // namespace ToneGenCli
