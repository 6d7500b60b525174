/*
 * Implements the replacing file on Windows. Open turns the UTF-8 name into a wide one and refuses
 * folders and read-only files. It then opens an existing target once, to check write access, tell
 * a device from a disk file and learn the path behind a link, and creates a hidden sibling with
 * CREATE_NEW. Write, Read, Seek, Position and Length all work on the one handle kept in TState.
 * Commit flushes, closes and moves the new file over the target; the destructor deletes a new file
 * that no successful Commit has moved.
 */
#include "ReplacingFile.h"
#include "Utf8Wide.h"

#include <atomic>
#include <windows.h>

namespace Files {

namespace {

// Open takes an empty result as a name that is not valid UTF-8.
std::wstring Wide(const std::string& Text) {
    return Win32::WideFromUtf8(Text, true);
}

using Win32::Utf8FromWide;

// The system's own description of Error, in UTF-8, without the line end.
std::string SystemError(DWORD Error) {
    wchar_t* Text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of Text: the
    // system allocates the message, hence the cast here and the LocalFree below. Length does not
    // count the terminating null.
    const DWORD Length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, Error, 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
    std::wstring Message = Length > 0 && Text != nullptr ? std::wstring(Text, Length) : L"";
    if (Text != nullptr)
        LocalFree(Text);
    // System messages end in a line break, sometimes after a space; trimmed, "Access is
    // denied.\r\n" becomes "Access is denied.".
    while (!Message.empty() &&
           (Message.back() == L'\r' || Message.back() == L'\n' || Message.back() == L' '))
        Message.pop_back();
    // A code the system has no text for is still reported, as its decimal number.
    if (Message.empty())
        return "system error " + std::to_string(Error);
    return Utf8FromWide(Message);
}

std::string LastError() {
    return SystemError(GetLastError());
}

// The file's path with links followed, from a handle of it; empty when the
// system cannot tell.
std::wstring FinalPath(HANDLE File) {
    // Starts at MAX_PATH. A buffer that is too small makes the call return the size it needs, null
    // included, so one retry at that size suffices; on success the length returned excludes the
    // null and is below the buffer size.
    std::wstring Path(MAX_PATH, L'\0');
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        const DWORD Length =
            GetFinalPathNameByHandleW(File, Path.data(), static_cast<DWORD>(Path.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (Length == 0)
            return {};
        if (Length < Path.size()) {
            Path.resize(Length);
            return Path;
        }
        Path.resize(Length + 1);
    }
    return {};
}

} // namespace

std::string DirectoryOf(const std::string& Path) {
    const auto Slash = Path.find_last_of("/\\");
    // "C:file" has no separator but names a drive, so its folder is "C:"; "C:\x" gives "C:\" and
    // "\x" gives "\" below.
    if (Slash == std::string::npos)
        return Path.size() >= 2 && Path[1] == ':' ? Path.substr(0, 2) : ".";
    // The root of a drive or of the current one keeps its separator.
    if (Slash == 0 || (Slash == 2 && Path[1] == ':'))
        return Path.substr(0, Slash + 1);
    return Path.substr(0, Slash);
}

std::string BaseOf(const std::string& Path) {
    const auto Slash = Path.find_last_of("/\\");
    if (Slash == std::string::npos)
        return Path.size() >= 2 && Path[1] == ':' ? Path.substr(2) : Path;
    return Path.substr(Slash + 1);
}

struct TReplacingFile::TState {
    std::wstring Target;
    // Non-empty only while a created new file has not been moved over the target; the destructor
    // deletes whatever it names.
    std::wstring Temporary;
    HANDLE File = INVALID_HANDLE_VALUE;
    bool Direct = false;
};

TReplacingFile::TReplacingFile() : FState(std::make_unique<TState>()) {}

TReplacingFile::~TReplacingFile() {
    if (FState->File != INVALID_HANDLE_VALUE)
        CloseHandle(FState->File);
    if (!FState->Temporary.empty())
        DeleteFileW(FState->Temporary.c_str());
}

std::string TReplacingFile::Open(const std::string& FileName, TDevices Devices) {
    if (FileName.empty())
        return "no file name";
    const std::wstring Name = Wide(FileName);
    if (Name.empty())
        return "the file name is not valid UTF-8";
    // Any failure here, not only a missing file, counts as no existing target and leads on to
    // creating a new file.
    const DWORD Attributes = GetFileAttributesW(Name.c_str());
    const bool Exists = Attributes != INVALID_FILE_ATTRIBUTES;
    if (Exists && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return "Is a directory"; // as the POSIX backend says it

    // Windows refuses to write a read-only file and to move over one; said
    // here, before a new file is made.
    if (Exists && (Attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return SystemError(ERROR_ACCESS_DENIED);

    FState->Target = Name;
    if (Exists) {
        // Moving a file over another needs only the folder's permission; a
        // file the user could not write is not replaced either. Opened for
        // writing without truncating, so it stays as it is; the handle also
        // tells a device from a file, and the path behind a link.
        const HANDLE Probe =
            CreateFileW(Name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (Probe == INVALID_HANDLE_VALUE)
            return LastError();
        // A console or pipe is not FILE_TYPE_DISK. When written direct, the probe handle itself
        // becomes the file, so Reserve, StartWriteBack and Commit skip the disk steps.
        if (GetFileType(Probe) != FILE_TYPE_DISK) {
            if (Devices == TDevices::Refuse) {
                CloseHandle(Probe);
                return "not a regular file";
            }
            FState->File = Probe;
            FState->Direct = true;
            return {};
        }
        // Without a final path the target stays the name given.
        if (std::wstring Final = FinalPath(Probe); !Final.empty())
            FState->Target = Final;
        CloseHandle(Probe);
    }

    // Beside the target, named after it with a leading dot.
    const std::wstring& Target = FState->Target;
    // ':' counts as a separator too, so "C:name" puts the new file in "C:" as the folder.
    const auto Slash = Target.find_last_of(L"/\\:");
    const std::wstring Folder = Slash == std::wstring::npos ? L"" : Target.substr(0, Slash + 1);
    const std::wstring Base = Slash == std::wstring::npos ? Target : Target.substr(Slash + 1);
    static std::atomic<unsigned> Counter{0};
    // The base is cut to 200 characters to keep the name within one path component; the process id
    // and the shared counter keep names of several processes and objects apart.
    const std::wstring Prefix = Folder + L"." + Base.substr(0, 200) + L".tmp" +
                                std::to_wstring(GetCurrentProcessId()) + L"-";
    for (int Attempt = 0; Attempt < 100 && FState->File == INVALID_HANDLE_VALUE; ++Attempt) {
        const std::wstring Temporary = Prefix + std::to_wstring(Counter++);
        // Share mode 0 lets no one else open the new file while it is held; CREATE_NEW fails on an
        // existing name, and the loop then tries the next counter, up to 100 times.
        FState->File = CreateFileW(Temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (FState->File != INVALID_HANDLE_VALUE) {
            FState->Temporary = Temporary;
            break;
        }
        const DWORD Error = GetLastError();
        if (Error != ERROR_FILE_EXISTS && Error != ERROR_ALREADY_EXISTS)
            return SystemError(Error);
    }
    if (FState->File == INVALID_HANDLE_VALUE)
        return SystemError(ERROR_FILE_EXISTS);
    return {};
}

bool TReplacingFile::Direct() const {
    return FState->Direct;
}

std::string TReplacingFile::Write(const void* Data, std::size_t Size) {
    const auto* At = static_cast<const unsigned char*>(Data);
    while (Size > 0) {
        // WriteFile takes a DWORD count, so writes go in parts of at most 2^30 bytes, and the loop
        // continues after a short write.
        const DWORD Part = static_cast<DWORD>(Size < (1u << 30) ? Size : (1u << 30));
        DWORD Written = 0;
        if (!WriteFile(FState->File, At, Part, &Written, nullptr))
            return LastError();
        // A write that moves nothing would otherwise loop for ever.
        if (Written == 0)
            return SystemError(ERROR_WRITE_FAULT);
        At += Written;
        Size -= Written;
    }
    return {};
}

std::string TReplacingFile::Read(void* Data, std::size_t Size, std::size_t* Read) {
    *Read = 0;
    // One call only: at most 2^30 bytes, and 0 read at the end of the file.
    const DWORD Part = static_cast<DWORD>(Size < (1u << 30) ? Size : (1u << 30));
    DWORD Got = 0;
    if (!ReadFile(FState->File, Data, Part, &Got, nullptr))
        return LastError();
    *Read = Got;
    return {};
}

std::string TReplacingFile::Seek(std::uint64_t Offset) {
    LARGE_INTEGER To;
    To.QuadPart = static_cast<LONGLONG>(Offset);
    if (!SetFilePointerEx(FState->File, To, nullptr, FILE_BEGIN))
        return LastError();
    return {};
}

std::uint64_t TReplacingFile::Position() const {
    LARGE_INTEGER Zero;
    Zero.QuadPart = 0;
    LARGE_INTEGER At;
    // Moving by zero from the current position reports it; a failure gives 0, the same as the
    // start.
    if (!SetFilePointerEx(FState->File, Zero, &At, FILE_CURRENT))
        return 0;
    return static_cast<std::uint64_t>(At.QuadPart);
}

std::uint64_t TReplacingFile::Length() const {
    LARGE_INTEGER Size;
    if (!GetFileSizeEx(FState->File, &Size))
        return 0;
    return static_cast<std::uint64_t>(Size.QuadPart);
}

std::string TReplacingFile::Reserve(std::uint64_t Size) {
    if (FState->Direct)
        return {};
    FILE_ALLOCATION_INFO Allocation;
    Allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(Size);
    // Sets the space allocated on disk without moving the end of file, so Length is unchanged.
    if (SetFileInformationByHandle(FState->File, FileAllocationInfo, &Allocation,
                                   sizeof Allocation))
        return {};
    const DWORD Error = GetLastError();
    // A file system that cannot reserve is no failure; a full disk is.
    if (Error == ERROR_DISK_FULL || Error == ERROR_HANDLE_DISK_FULL)
        return SystemError(Error);
    return {};
}

void TReplacingFile::StartWriteBack() {
    // The system writes back by itself; FlushFileBuffers at Commit waits.
}

std::string TReplacingFile::Commit() {
    if (FState->File == INVALID_HANDLE_VALUE)
        return SystemError(ERROR_INVALID_HANDLE);
    // Flushed before the move so the target name never points at data still in memory.
    if (!FState->Direct && !FlushFileBuffers(FState->File))
        return LastError();
    const HANDLE File = FState->File;
    // Cleared before closing so that the destructor never closes the handle a second time, even
    // when CloseHandle fails.
    FState->File = INVALID_HANDLE_VALUE;
    if (!CloseHandle(File))
        return LastError();
    if (FState->Direct)
        return {};
    // On failure Temporary stays set, so the destructor deletes the new file and the target is
    // left as it was.
    if (!MoveFileExW(FState->Temporary.c_str(), FState->Target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return LastError();
    FState->Temporary.clear();
    return {};
}

} // namespace Files
