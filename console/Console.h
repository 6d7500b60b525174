// The commands' console: their arguments and their output in UTF-8 on every
// system. On Linux both already are (posix/). On Windows the arguments come
// from the wide command line, since the narrow one is in the user's code
// page and loses what it cannot hold (a file name "próba.wav" in a code page
// without "ő"); the console shows UTF-8 output once told so (win32/).
#pragma once

#include <string>
#include <vector>

namespace Console {

class TUtf8Arguments {
public:
    // Called first thing in main with main's own arguments; sets the
    // console's output to UTF-8 where that needs setting.
    TUtf8Arguments(int argc, char** argv);
    int Count() const { return static_cast<int>(FPointers.size()) - 1; }
    // argv-shaped: Count() pointers and a null one, valid for the object's life.
    char** Values() { return FPointers.data(); }

private:
    std::vector<std::string> FValues;
    std::vector<char*> FPointers;
};

} // namespace Console
