// A frequency program as a sound file: every step rendered by the stream
// procedure (RenderStream.h) from program start, as the sound card receives
// it, and written with libsndfile as 16-bit stereo at 44100 Hz.
//
// Program start is a freshly initialised oscillator bank (DDFS::Initialise):
// the left channel at table entry 0, the right half a period ahead. Each
// step renders FramesPerStep frames with CurrentFrequency set to the step's
// frequency and OutputGain 1, and the next step goes on from the phase the
// step left. The export uses the renderer's globals (CurrentFrequency,
// OutputGain, WaveformSource and the oscillator bank) and must not run while
// a stream plays; WaveformSource is put back when it returns. A program of
// one's own (ProgramFile.h) is rendered by its exact oscillator instead,
// from phase 0 (ProgramSignal.h).
//
// The file is written beside its target under a hidden temporary name,
// flushed to disk and renamed over the target only when it is complete: a
// failure leaves an existing file as it was and no partial or temporary file
// behind. Symbolic links are followed (the file they lead to is replaced and
// the link stays), a replaced file keeps its permission bits, and a file
// that could not be opened for writing is not replaced. A folder, a device
// or a pipe is refused: the file needs a header written last, in place.
#pragma once

#include "ProgramSignal.h"
#include "Programs.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace DrVarden {

enum class TFileFormat { Wav, Flac };

// The format a file name asks for by its extension, .wav or .flac in any
// case; none for another extension or none at all.
std::optional<TFileFormat> FormatOfFileName(const std::string& FileName);

struct TExportRequest {
    std::span<const TProgramStep> Steps;
    std::uint8_t Waveform;                    // DDFS::wfSquare or DDFS::wfSine
    std::uint64_t FramesPerStep = StepFrames; // a whole step: 180000 ms
    TFileFormat Format = TFileFormat::Wav;
};

// Called now and then while the file is written, with the frames rendered so
// far and the frames of the whole program.
using TExportProgress = std::function<void(std::uint64_t Done, std::uint64_t Total)>;

// Writes the program to FileName. Returns an empty string on success, or
// why the file could not be written ("No such file or directory").
std::string ExportProgram(const std::string& FileName, const TExportRequest& Request,
                          const TExportProgress& Progress = {});

// Writes every step of Signal, from program start, to FileName in Format, as
// ExportProgram does.
std::string ExportSignal(const std::string& FileName, TProgramSignal& Signal, TFileFormat Format,
                         const TExportProgress& Progress = {});

} // namespace DrVarden
