// What the commands share of their options: reading one from the command
// line, and listing them in --help.
#pragma once

#include "Diagnostics.h"

#include <cstddef>
#include <string>
#include <utility>

namespace ToneGenCli {

// Reads the option at argv[I] and its value: "--name=value", or the next
// argument whatever it looks like (so that negative numbers and file names
// starting with '-' need no '='), for an option whose description names a
// value.
// Find(name) gives that description (with Name and ValueName), or nullptr. Unknown
// options, missing values and values given to options that take none end the
// command as bad input; Command names the command in the hint. I moves past
// what was read.
template <class TFind>
auto ReadOption(int argc, char** argv, int& I, const TFind& Find, const char* Command)
    -> std::pair<decltype(Find(std::string())), std::string> {
    std::string Name = argv[I];
    std::string Value;
    bool HasValue = false;
    if (const auto Eq = Name.find('='); Name.rfind("--", 0) == 0 && Eq != std::string::npos) {
        Value = Name.substr(Eq + 1);
        Name.resize(Eq);
        HasValue = true;
    }
    const auto* Spec = Find(Name);
    if (Spec == nullptr)
        Fail("unknown option " + Quoted(argv[I]) + " (see " + Command + " --help)");
    if (Spec->ValueName != nullptr) {
        if (!HasValue) {
            if (I + 1 >= argc)
                Fail(Name + " needs a value");
            Value = argv[++I];
        }
    } else if (HasValue) {
        Fail(Name + " takes no value");
    }
    return {Spec, Value};
}

// The option list of --help: each option with its value's name at the left,
// its help text from a fixed column on, continuation lines indented to that
// column. Appends one entry: Left (the option as typed, with its value's name) and
// Help (lines separated by '\n'). A Left too wide for the column gets a line
// of its own.
inline void AppendHelpEntry(std::string& Text, std::string Left, const char* Help,
                            std::size_t Column) {
    if (Left.size() + 2 <= Column)
        Left.resize(Column, ' ');
    else
        Left += "\n" + std::string(Column, ' ');
    Text += Left;
    for (const char* C = Help; *C != '\0'; ++C) {
        Text += *C;
        if (*C == '\n')
            Text.append(Column, ' ');
    }
    Text += '\n';
}

} // namespace ToneGenCli
