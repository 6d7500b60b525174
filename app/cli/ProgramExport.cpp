#include "ProgramExport.h"

#include "DDFS.h"
#include "FileExport.h"
#include "FixedWaveform.h"
#include "RenderStream.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sndfile.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace DrVarden {

namespace {

// Frames rendered and written at a time: a megabyte of samples.
constexpr std::uint32_t ChunkFrames = 1u << 18;

// The canonical header of a 16-bit PCM WAV file, which libsndfile writes.
constexpr std::uint64_t WavHeaderSize = 44;

// WaveformSource for the time of an export.
class TWaveformScope {
public:
    explicit TWaveformScope(TWaveformSource* Source) : FSaved(WaveformSource) {
        WaveformSource = Source;
    }
    ~TWaveformScope() { WaveformSource = FSaved; }
    TWaveformScope(const TWaveformScope&) = delete;
    TWaveformScope& operator=(const TWaveformScope&) = delete;

private:
    TWaveformSource* FSaved;
};

using FilePaths::BaseOf;
using FilePaths::DirectoryOf;
using FilePaths::FollowLinks;

std::string SystemError(int Error) {
    return std::strerror(Error);
}

// The new file beside its target, renamed over it by Commit; removed when
// it is dropped without.
class TReplacement {
public:
    // Empty on success, otherwise why the target cannot be written.
    std::string Open(const std::string& FileName) {
        if (FileName.empty())
            return "no file name";
        struct stat St {};
        const bool Exists = ::stat(FileName.c_str(), &St) == 0;
        if (Exists && S_ISDIR(St.st_mode))
            return SystemError(EISDIR);
        if (Exists && !S_ISREG(St.st_mode))
            return "not a regular file";
        FTarget = FollowLinks(FileName);
        if (Exists) {
            // Renaming over a file needs only the folder's permission; a
            // file the user could not write is not replaced either. Opened
            // without truncating, so it stays as it is.
            const int Probe = ::open(FTarget.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (Probe < 0)
                return SystemError(errno);
            ::close(Probe);
        }
        // Hidden (leading dot), and within the length of a directory entry.
        static std::atomic<unsigned> Counter{0};
        const std::string Prefix = DirectoryOf(FTarget) + "/." + BaseOf(FTarget).substr(0, 200) +
                                   ".tmp" + std::to_string(::getpid()) + "-";
        for (int Attempt = 0; Attempt < 100 && FFd < 0; ++Attempt) {
            FTemporary = Prefix + std::to_string(Counter++);
            FFd = ::open(FTemporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (FFd < 0 && errno != EEXIST)
                return SystemError(errno);
        }
        if (FFd < 0)
            return SystemError(EEXIST);
        if (Exists)
            (void)::fchmod(FFd, St.st_mode & 07777);
        return {};
    }

    int Fd() const { return FFd; }

    std::string Commit() {
        if (::fsync(FFd) != 0)
            return SystemError(errno);
        const int Fd = FFd;
        FFd = -1;
        if (::close(Fd) != 0)
            return SystemError(errno);
        if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0)
            return SystemError(errno);
        FTemporary.clear();
        return {};
    }

    ~TReplacement() {
        if (FFd >= 0)
            ::close(FFd);
        if (!FTemporary.empty())
            ::unlink(FTemporary.c_str());
    }

private:
    std::string FTarget;
    std::string FTemporary;
    int FFd = -1;
};

// libsndfile's own message for a failure, or the system's when the failure
// was the system's.
std::string SoundFileError(SNDFILE* File, int SavedErrno) {
    const int Code = sf_error(File);
    if (Code == SF_ERR_SYSTEM && SavedErrno != 0)
        return SystemError(SavedErrno);
    return sf_error_number(Code);
}

// Writes the rendered chunks on a thread of its own, so that the next chunk
// renders while the last one goes to the file. Two buffers take turns: Write
// returns once the writer has taken the chunk, and so has written the one
// before, whose buffer the next chunk may then be rendered into.
class TChunkWriter {
public:
    TChunkWriter(SNDFILE* Sound, int Fd) : FSound(Sound), FFd(Fd), FThread([this] { Run(); }) {}
    ~TChunkWriter() { Finish(); }
    TChunkWriter(const TChunkWriter&) = delete;
    TChunkWriter& operator=(const TChunkWriter&) = delete;

    void Write(const std::int16_t* Samples, std::uint32_t Frames) {
        std::unique_lock Lock(FMutex);
        FChunk = Samples;
        FFrames = Frames;
        FChanged.notify_all();
        FChanged.wait(Lock, [this] { return FChunk == nullptr; });
    }
    // False once a write has failed; later chunks are not written.
    bool Ok() {
        std::lock_guard Lock(FMutex);
        return FError.empty();
    }
    // Waits for the last chunk; empty when every chunk was written,
    // otherwise why the first failing one was not.
    std::string Finish() {
        {
            std::lock_guard Lock(FMutex);
            FEnd = true;
            FChanged.notify_all();
        }
        if (FThread.joinable())
            FThread.join();
        return FError;
    }

private:
    void Run() {
        for (;;) {
            std::unique_lock Lock(FMutex);
            FChanged.wait(Lock, [this] { return FChunk != nullptr || FEnd; });
            if (FChunk == nullptr)
                return;
            const std::int16_t* Samples = FChunk;
            const std::uint32_t Frames = FFrames;
            const bool Failed = !FError.empty();
            FChunk = nullptr;
            FChanged.notify_all();
            Lock.unlock();
            if (Failed)
                continue;
            errno = 0;
            if (sf_writef_short(FSound, Samples, Frames) != Frames) {
                const std::string Error = SoundFileError(FSound, errno);
                Lock.lock();
                FError = Error;
                continue;
            }
            // The disk starts on what is written while the rest renders,
            // rather than all of it at the closing flush. Only a start: the
            // flush still waits for every block.
            (void)::sync_file_range(FFd, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    }

    SNDFILE* FSound;
    int FFd;
    std::mutex FMutex;
    std::condition_variable FChanged;
    const std::int16_t* FChunk = nullptr;
    std::uint32_t FFrames = 0;
    bool FEnd = false;
    std::string FError;
    std::thread FThread;
};

} // namespace

std::optional<TFileFormat> FormatOfFileName(const std::string& FileName) {
    const std::string Base = BaseOf(FileName);
    const auto Dot = Base.find_last_of('.');
    if (Dot == std::string::npos || Dot == 0)
        return std::nullopt;
    std::string Extension = Base.substr(Dot + 1);
    std::transform(Extension.begin(), Extension.end(), Extension.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    if (Extension == "wav")
        return TFileFormat::Wav;
    if (Extension == "flac")
        return TFileFormat::Flac;
    return std::nullopt;
}

std::string ExportProgram(const std::string& FileName, const TExportRequest& Request,
                          const TExportProgress& Progress) {
    const std::uint64_t Total = Request.FramesPerStep * Request.Steps.size();
    // A WAV file counts its bytes in 32 bits.
    if (Request.Format == TFileFormat::Wav && WavHeaderSize - 8 + Total * 4 > 0xFFFFFFFFull)
        return "too long for a WAV file";

    TReplacement File;
    if (std::string Error = File.Open(FileName); !Error.empty())
        return Error;

    if (Request.Format == TFileFormat::Wav) {
        // The whole file's blocks at once: the file system lays them out in
        // one go, and a disk without room for them fails here, before the
        // rendering. A file system without the call just goes on.
        const int Reserved =
            ::posix_fallocate(File.Fd(), 0, static_cast<off_t>(WavHeaderSize + 4 * Total));
        if (Reserved != 0 && Reserved != EOPNOTSUPP && Reserved != EINVAL)
            return SystemError(Reserved);
    }

    SF_INFO Info{};
    Info.samplerate = static_cast<int>(ProgramRate);
    Info.channels = 2;
    Info.format =
        (Request.Format == TFileFormat::Wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
    errno = 0;
    SNDFILE* Sound = sf_open_fd(File.Fd(), SFM_WRITE, &Info, SF_FALSE);
    if (Sound == nullptr)
        return SoundFileError(nullptr, errno);
    if (Request.Format == TFileFormat::Flac) {
        // Level 5 of 0 to 8, the flac command's own default.
        double Level = 5.0 / 8.0;
        sf_command(Sound, SFC_SET_COMPRESSION_LEVEL, &Level, sizeof Level);
    }

    TFixedWaveform Source(Request.Waveform);
    TWaveformScope Scope(&Source);
    DDFS::Initialise();
    std::vector<std::int16_t> Buffers[2];
    for (auto& Buffer : Buffers)
        Buffer.resize(2 * std::size_t{ChunkFrames});
    std::uint64_t Done = 0;
    std::string Error;
    {
        TChunkWriter Writer(Sound, File.Fd());
        int Next = 0;
        for (const TProgramStep& Step : Request.Steps) {
            // No stream exists: the renderer's values are the export's.
            CurrentFrequency = Step.Frequency;
            OutputGain = 1.0L;
            for (std::uint64_t Left = Request.FramesPerStep; Left > 0 && Writer.Ok();) {
                const auto Frames =
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(Left, ChunkFrames));
                RenderStream(0, Buffers[Next].data(), Frames * 4, nullptr);
                Writer.Write(Buffers[Next].data(), Frames);
                Next = 1 - Next;
                Left -= Frames;
                Done += Frames;
                if (Progress)
                    Progress(Done, Total);
            }
        }
        Error = Writer.Finish();
    }
    errno = 0;
    const int Closed = sf_close(Sound);
    if (Error.empty() && Closed != 0)
        Error = errno != 0 ? SystemError(errno) : sf_error_number(Closed);
    if (!Error.empty())
        return Error;
    return File.Commit();
}

} // namespace DrVarden
