// Creating a file that takes the place of a named one only once it is
// complete: the system's file calls behind one interface, POSIX (posix/) or
// Windows (win32/). A program links one backend.
//
// File names are UTF-8 on every system; the Windows backend turns them into
// the system's wide names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Files {

// What Open does with a name that is neither a regular file nor free: a
// device or pipe (/dev/stdout, NUL) has no contents to protect.
enum class TDevices {
    Refuse,      // not a regular file: an error
    WriteDirect, // opened and written in place
};

// A new file beside its target (hidden, in the target's folder, so that the
// move stays within one file system), moved over the target by Commit.
// Dropped without a successful Commit, it removes the new file and leaves the
// target as it was.
//
// An existing target is replaced only when the user could open it for
// writing, so a write-protected file is refused as writing it in place would
// be. A replaced file keeps its permission bits. A symbolic link is followed:
// the file it leads to is replaced and the link stays. A folder is refused.
//
// Every call returns an empty string on success, otherwise the system's
// description of the failure.
class TReplacingFile {
public:
    TReplacingFile();
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    std::string Open(const std::string& FileName, TDevices Devices = TDevices::Refuse);
    // True after Open when the target is a device or pipe written in place.
    bool Direct() const;

    // Writes all Size bytes at the current position.
    std::string Write(const void* Data, std::size_t Size);
    // Reads up to Size bytes at the current position; *Read gets how many.
    std::string Read(void* Data, std::size_t Size, std::size_t* Read);
    std::string Seek(std::uint64_t Offset);
    std::uint64_t Position() const;
    std::uint64_t Length() const;

    // Room for Size bytes, reserved at once, so that a disk without it fails
    // here rather than part way; empty also where the file system cannot
    // reserve. The file's length stays as it is.
    std::string Reserve(std::uint64_t Size);
    // A hint, which may do nothing: the system starts writing out what it
    // holds, rather than all of it at Commit.
    void StartWriteBack();

    // Flushes the new file to the disk and moves it over the target (for a
    // direct target: closes it).
    std::string Commit();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// The folder part of a UTF-8 path ("." for a bare name, the root for the
// root), and its last component.
std::string DirectoryOf(const std::string& Path);
std::string BaseOf(const std::string& Path);

} // namespace Files
