/*
 * Fail throws TBadInput, and Warn and Remark print prefixed lines to stderr. Real and Quoted
 * format the values that messages name.
 */
#include "Diagnostics.h"

#include <cstdio>

namespace ToneGenCli {

void Fail(const std::string& Message) {
    throw TBadInput{Message};
}

void Warn(const std::string& Message) {
    std::fprintf(stderr, "tonegen: warning: %s\n", Message.c_str());
}

void Remark(const std::string& Message) {
    std::fprintf(stderr, "tonegen: note: %s\n", Message.c_str());
}

std::string Real(double Value) {
    char Text[32];
    // Six significant digits, switching to exponent form for larger values, as in 3.40282e+38.
    std::snprintf(Text, sizeof Text, "%.6g", Value);
    return Text;
}

std::string Quoted(std::string_view Text) {
    std::string Result(1, '\'');
    Result.append(Text);
    Result.push_back('\'');
    return Result;
}

} // namespace ToneGenCli
