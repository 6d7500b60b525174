#include "Console.h"
#include "Utf8Wide.h"

#include <windows.h>
// After windows.h.
#include <shellapi.h>

namespace Console {

TUtf8Arguments::TUtf8Arguments(int argc, char** argv) {
    // The output is written as UTF-8 bytes; the console shows them so.
    SetConsoleOutputCP(CP_UTF8);
    int Count = 0;
    wchar_t** Wide = CommandLineToArgvW(GetCommandLineW(), &Count);
    if (Wide != nullptr && Count == argc) {
        for (int K = 0; K < Count; ++K)
            FValues.push_back(Win32::Utf8FromWide(Wide[K]));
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
