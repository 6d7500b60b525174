// What the tonegen command says on stderr, and how its messages show the
// values they name. Every line starts with "tonegen: ".
#pragma once

#include <string>
#include <string_view>

namespace ToneGenCli {

// Bad input. Thrown rather than exiting on the spot, so that the component
// is destroyed on the way out and the device volume put back; RunToneGen
// prints the message and returns status 2.
struct TBadInput {
    std::string Message;
};

[[noreturn]] void Fail(const std::string& Message);

// "tonegen: warning: ...": a value the command had to change to use it.
void Warn(const std::string& Message);

// "tonegen: note: ...": a setting that is used as given but will not sound
// as the user may expect (not to be confused with --note, a musical note).
void Remark(const std::string& Message);

// A real number as a person writes it: 1.5, 4, 80000, 3.40282e+38.
std::string Real(double Value);

// Text in single quotes, as messages name what the user typed.
std::string Quoted(std::string_view Text);

} // namespace ToneGenCli
