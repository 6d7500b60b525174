#include "ReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files {

namespace {

std::string SystemError(int Error) {
    return std::strerror(Error);
}

// The path that writing through Path would reach: symbolic links followed to
// their final target, which may not exist yet.
std::string FollowLinks(std::string Path) {
    for (int Depth = 0; Depth < 40; ++Depth) {
        struct stat St {};
        if (::lstat(Path.c_str(), &St) != 0 || !S_ISLNK(St.st_mode))
            return Path;
        std::string Link(static_cast<std::size_t>(St.st_size > 0 ? St.st_size : 255) + 1, '\0');
        const ssize_t Length = ::readlink(Path.c_str(), Link.data(), Link.size());
        if (Length <= 0 || static_cast<std::size_t>(Length) >= Link.size())
            return Path;
        Link.resize(static_cast<std::size_t>(Length));
        Path = Link.front() == '/' ? Link : DirectoryOf(Path) + "/" + Link;
    }
    return Path;
}

} // namespace

std::string DirectoryOf(const std::string& Path) {
    const auto Slash = Path.find_last_of('/');
    if (Slash == std::string::npos)
        return ".";
    if (Slash == 0)
        return "/";
    return Path.substr(0, Slash);
}

std::string BaseOf(const std::string& Path) {
    const auto Slash = Path.find_last_of('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

struct TReplacingFile::TState {
    std::string Target;
    std::string Temporary;
    int Fd = -1;
    bool Direct = false;
};

TReplacingFile::TReplacingFile() : FState(std::make_unique<TState>()) {}

TReplacingFile::~TReplacingFile() {
    if (FState->Fd >= 0)
        ::close(FState->Fd);
    if (!FState->Temporary.empty())
        ::unlink(FState->Temporary.c_str());
}

std::string TReplacingFile::Open(const std::string& FileName, TDevices Devices) {
    if (FileName.empty())
        return "no file name";
    struct stat St {};
    const bool Exists = ::stat(FileName.c_str(), &St) == 0;
    if (Exists && S_ISDIR(St.st_mode))
        return SystemError(EISDIR);
    if (Exists && !S_ISREG(St.st_mode)) {
        if (Devices == TDevices::Refuse)
            return "not a regular file";
        // Opened by the name given, so that the system resolves names such as
        // /dev/stdout that lead to a pipe rather than to a path.
        FState->Fd = ::open(FileName.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (FState->Fd < 0)
            return SystemError(errno);
        FState->Direct = true;
        return {};
    }

    FState->Target = FollowLinks(FileName);
    if (Exists) {
        // Renaming over a file needs only the folder's permission; a file the
        // user could not write is not replaced either. Opened without
        // truncating, so it stays as it is.
        const int Probe =
            ::open(FState->Target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (Probe < 0)
            return SystemError(errno);
        ::close(Probe);
    }
    // Hidden (leading dot), and within the length of a directory entry.
    static std::atomic<unsigned> Counter{0};
    const std::string Prefix = DirectoryOf(FState->Target) + "/." +
                               BaseOf(FState->Target).substr(0, 200) + ".tmp" +
                               std::to_string(::getpid()) + "-";
    for (int Attempt = 0; Attempt < 100 && FState->Fd < 0; ++Attempt) {
        FState->Temporary = Prefix + std::to_string(Counter++);
        FState->Fd = ::open(FState->Temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FState->Fd < 0 && errno != EEXIST) {
            const int Error = errno;
            FState->Temporary.clear();
            return SystemError(Error);
        }
    }
    if (FState->Fd < 0) {
        FState->Temporary.clear();
        return SystemError(EEXIST);
    }
    if (Exists)
        (void)::fchmod(FState->Fd, St.st_mode & 07777);
    return {};
}

bool TReplacingFile::Direct() const {
    return FState->Direct;
}

std::string TReplacingFile::Write(const void* Data, std::size_t Size) {
    const auto* At = static_cast<const unsigned char*>(Data);
    while (Size > 0) {
        const ssize_t Written = ::write(FState->Fd, At, Size);
        if (Written < 0) {
            if (errno == EINTR)
                continue;
            return SystemError(errno);
        }
        if (Written == 0)
            return SystemError(EIO);
        At += Written;
        Size -= static_cast<std::size_t>(Written);
    }
    return {};
}

std::string TReplacingFile::Read(void* Data, std::size_t Size, std::size_t* Read) {
    *Read = 0;
    for (;;) {
        const ssize_t Got = ::read(FState->Fd, Data, Size);
        if (Got >= 0) {
            *Read = static_cast<std::size_t>(Got);
            return {};
        }
        if (errno != EINTR)
            return SystemError(errno);
    }
}

std::string TReplacingFile::Seek(std::uint64_t Offset) {
    if (::lseek(FState->Fd, static_cast<off_t>(Offset), SEEK_SET) < 0)
        return SystemError(errno);
    return {};
}

std::uint64_t TReplacingFile::Position() const {
    const off_t At = ::lseek(FState->Fd, 0, SEEK_CUR);
    return At < 0 ? 0 : static_cast<std::uint64_t>(At);
}

std::uint64_t TReplacingFile::Length() const {
    struct stat St {};
    if (::fstat(FState->Fd, &St) != 0)
        return 0;
    return static_cast<std::uint64_t>(St.st_size);
}

std::string TReplacingFile::Reserve(std::uint64_t Size) {
    if (FState->Direct)
        return {};
    // The file system lays the blocks out in one go. The file keeps its
    // length: it grows as it is written, as on Windows.
    if (::fallocate(FState->Fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(Size)) != 0 &&
        errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS)
        return SystemError(errno);
    return {};
}

void TReplacingFile::StartWriteBack() {
#ifdef SYNC_FILE_RANGE_WRITE
    // Only a start: the flush at Commit still waits for every block.
    if (!FState->Direct)
        (void)::sync_file_range(FState->Fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

std::string TReplacingFile::Commit() {
    if (FState->Fd < 0)
        return SystemError(EBADF);
    if (!FState->Direct && ::fsync(FState->Fd) != 0)
        return SystemError(errno);
    const int Fd = FState->Fd;
    FState->Fd = -1;
    if (::close(Fd) != 0)
        return SystemError(errno);
    if (FState->Direct)
        return {};
    if (::rename(FState->Temporary.c_str(), FState->Target.c_str()) != 0)
        return SystemError(errno);
    FState->Temporary.clear();
    return {};
}

} // namespace Files
