/*
 * Copies main's arguments into strings the object owns and builds a null-terminated, argv-shaped
 * pointer array over them.
 */
#include "Console.h"

namespace Console {

TUtf8Arguments::TUtf8Arguments(int argc, char** argv) : FValues(argv, argv + argc) {
    for (std::string& Value : FValues)
        FPointers.push_back(Value.data());
    FPointers.push_back(nullptr);
}

} // namespace Console
