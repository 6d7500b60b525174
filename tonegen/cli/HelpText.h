// The option list of a command's --help: each option with its value's name
// at the left, its help text from a fixed column on, continuation lines
// indented to that column.
#pragma once

#include <cstddef>
#include <string>

namespace ToneGenCli {

// Appends one entry: Left (the option as typed, with its value's name) and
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
