// Text at the Windows system calls: our strings are UTF-8, the system's
// "W" functions take and give UTF-16. Shared by the Windows backends (file
// creation, keeping awake, the console).
#pragma once

#include <string>
#include <string_view>
#include <windows.h>

namespace Win32 {

// Text as the system's wide string. Bytes that are not UTF-8 become U+FFFD,
// unless Strict: then such text gives an empty string (a file name that
// names no file), as empty text does.
inline std::wstring WideFromUtf8(std::string_view Text, bool Strict = false) {
    if (Text.empty())
        return {};
    const DWORD Flags = Strict ? MB_ERR_INVALID_CHARS : 0;
    const int Size = static_cast<int>(Text.size());
    const int Length = MultiByteToWideChar(CP_UTF8, Flags, Text.data(), Size, nullptr, 0);
    if (Length <= 0)
        return {};
    std::wstring Result(static_cast<std::size_t>(Length), L'\0');
    MultiByteToWideChar(CP_UTF8, Flags, Text.data(), Size, Result.data(), Length);
    return Result;
}

// A wide string of the system as UTF-8.
inline std::string Utf8FromWide(std::wstring_view Text) {
    if (Text.empty())
        return {};
    const int Size = static_cast<int>(Text.size());
    const int Length =
        WideCharToMultiByte(CP_UTF8, 0, Text.data(), Size, nullptr, 0, nullptr, nullptr);
    if (Length <= 0)
        return {};
    std::string Result(static_cast<std::size_t>(Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Text.data(), Size, Result.data(), Length, nullptr, nullptr);
    return Result;
}

} // namespace Win32
