#include "Console.h"

#include <windows.h>
// After windows.h.
#include <shellapi.h>

namespace Console {

namespace {

std::string Narrow(const wchar_t* Text) {
    const int Length = WideCharToMultiByte(CP_UTF8, 0, Text, -1, nullptr, 0, nullptr, nullptr);
    if (Length <= 1)
        return {};
    std::string Result(static_cast<std::size_t>(Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Text, -1, Result.data(), Length, nullptr, nullptr);
    Result.pop_back(); // the terminating null
    return Result;
}

} // namespace

TUtf8Arguments::TUtf8Arguments(int argc, char** argv) {
    // The output is written as UTF-8 bytes; the console shows them so.
    SetConsoleOutputCP(CP_UTF8);
    int Count = 0;
    wchar_t** Wide = CommandLineToArgvW(GetCommandLineW(), &Count);
    if (Wide != nullptr && Count == argc) {
        for (int K = 0; K < Count; ++K)
            FValues.push_back(Narrow(Wide[K]));
    } else {
        FValues.assign(argv, argv + argc);
    }
    if (Wide != nullptr)
        LocalFree(Wide);
    for (std::string& Value : FValues)
        FPointers.push_back(Value.data());
    FPointers.push_back(nullptr);
}

} // namespace Console
