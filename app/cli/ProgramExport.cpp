#include "ProgramExport.h"

#include "ReplacingFile.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sndfile.h>
#include <thread>
#include <vector>

namespace DrVarden {

namespace {

// Frames rendered and written at a time: a megabyte of samples.
constexpr std::uint32_t ChunkFrames = 1u << 18;

// The canonical header of a 16-bit PCM WAV file, which libsndfile writes.
constexpr std::uint64_t WavHeaderSize = 44;

using Files::BaseOf;

// The replacing file as libsndfile's input and output. The system's
// description of the last failing call is kept, as libsndfile reports only
// that the system failed.
struct TSoundFileIo {
    Files::TReplacingFile& File;
    std::string Error;
};

sf_count_t IoLength(void* User) {
    return static_cast<sf_count_t>(static_cast<TSoundFileIo*>(User)->File.Length());
}

sf_count_t IoSeek(sf_count_t Offset, int Whence, void* User) {
    auto& Io = *static_cast<TSoundFileIo*>(User);
    sf_count_t Base = 0;
    if (Whence == SEEK_CUR)
        Base = static_cast<sf_count_t>(Io.File.Position());
    else if (Whence == SEEK_END)
        Base = static_cast<sf_count_t>(Io.File.Length());
    if (Base + Offset < 0)
        return -1;
    if (std::string Error = Io.File.Seek(static_cast<std::uint64_t>(Base + Offset));
        !Error.empty()) {
        Io.Error = Error;
        return -1;
    }
    return Base + Offset;
}

sf_count_t IoRead(void* Data, sf_count_t Count, void* User) {
    auto& Io = *static_cast<TSoundFileIo*>(User);
    std::size_t Read = 0;
    if (std::string Error = Io.File.Read(Data, static_cast<std::size_t>(Count), &Read);
        !Error.empty()) {
        Io.Error = Error;
        return 0;
    }
    return static_cast<sf_count_t>(Read);
}

sf_count_t IoWrite(const void* Data, sf_count_t Count, void* User) {
    auto& Io = *static_cast<TSoundFileIo*>(User);
    if (std::string Error = Io.File.Write(Data, static_cast<std::size_t>(Count)); !Error.empty()) {
        Io.Error = Error;
        return 0;
    }
    return Count;
}

sf_count_t IoTell(void* User) {
    return static_cast<sf_count_t>(static_cast<TSoundFileIo*>(User)->File.Position());
}

// The system's description of a failure of the file, otherwise libsndfile's
// own message.
std::string SoundFileError(SNDFILE* Sound, const TSoundFileIo& Io) {
    if (!Io.Error.empty())
        return Io.Error;
    return sf_error_number(sf_error(Sound));
}

// Writes the rendered chunks on a thread of its own, so that the next chunk
// renders while the last one goes to the file. Two buffers take turns: Write
// returns once the writer has taken the chunk, and so has written the one
// before, whose buffer the next chunk may then be rendered into.
class TChunkWriter {
public:
    TChunkWriter(SNDFILE* Sound, TSoundFileIo& Io)
        : FSound(Sound), FIo(Io), FThread([this] { Run(); }) {}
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
            if (sf_writef_short(FSound, Samples, Frames) != Frames) {
                const std::string Error = SoundFileError(FSound, FIo);
                Lock.lock();
                FError = Error;
                continue;
            }
            // The disk starts on what is written while the rest renders.
            FIo.File.StartWriteBack();
        }
    }

    SNDFILE* FSound;
    TSoundFileIo& FIo;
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
    TFixedProgramSignal Signal(Request.Steps, Request.Waveform, Request.FramesPerStep,
                               Request.FramesPerStep * 1000 / ProgramRate);
    return ExportSignal(FileName, Signal, Request.Format, Progress);
}

std::string ExportSignal(const std::string& FileName, TProgramSignal& Signal, TFileFormat Format,
                         const TExportProgress& Progress) {
    const std::uint64_t Total = Signal.TotalFrames();
    // A WAV file counts its bytes in 32 bits.
    if (Format == TFileFormat::Wav && WavHeaderSize - 8 + Total * 4 > 0xFFFFFFFFull)
        return "too long for a WAV file";

    Files::TReplacingFile File;
    if (std::string Error = File.Open(FileName); !Error.empty())
        return Error;

    if (Format == TFileFormat::Wav) {
        // The whole file's room at once: a disk without it fails here,
        // before the rendering.
        if (std::string Error = File.Reserve(WavHeaderSize + 4 * Total); !Error.empty())
            return Error;
    }

    SF_INFO Info{};
    Info.samplerate = static_cast<int>(ProgramRate);
    Info.channels = 2;
    Info.format = (Format == TFileFormat::Wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
    TSoundFileIo Io{File, {}};
    SF_VIRTUAL_IO Calls{IoLength, IoSeek, IoRead, IoWrite, IoTell};
    SNDFILE* Sound = sf_open_virtual(&Calls, SFM_WRITE, &Info, &Io);
    if (Sound == nullptr)
        return SoundFileError(nullptr, Io);
    if (Format == TFileFormat::Flac) {
        // Level 5 of 0 to 8, the flac command's own default.
        double Level = 5.0 / 8.0;
        sf_command(Sound, SFC_SET_COMPRESSION_LEVEL, &Level, sizeof Level);
    }

    std::vector<std::int16_t> Buffers[2];
    for (auto& Buffer : Buffers)
        Buffer.resize(2 * std::size_t{ChunkFrames});
    std::uint64_t Done = 0;
    std::string Error;
    {
        TChunkWriter Writer(Sound, Io);
        int Next = 0;
        for (std::size_t K = 0; K < Signal.StepCount() && Writer.Ok(); ++K) {
            // No stream exists: the renderer's values are the export's.
            Signal.BeginStep(K);
            for (std::uint64_t Left = Signal.StepFrames(K); Left > 0 && Writer.Ok();) {
                const auto Frames =
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(Left, ChunkFrames));
                Signal.Render(Buffers[Next].data(), Frames);
                Writer.Write(Buffers[Next].data(), Frames);
                Next = 1 - Next;
                Left -= Frames;
                Done += Frames;
                if (Progress)
                    Progress(Done, Total);
            }
        }
        Error = Writer.Finish();
        Signal.End();
    }
    const int Closed = sf_close(Sound);
    if (Error.empty() && Closed != 0)
        Error = !Io.Error.empty() ? Io.Error : sf_error_number(Closed);
    if (!Error.empty())
        return Error;
    return File.Commit();
}

} // namespace DrVarden
