// A frequency program of one's own, read from a text file a person writes:
//
//   # a comment, also after a step
//   name: Esti program
//   waveform: sine              # square or sine; square when not given
//   727.5 Hz 3:00               # a step: the frequency, then its length
//   880 Hz 90s
//   20 Hz .. 30 Hz 5:00         # a sweep from 20 to 30 Hz over 5 minutes
//
// UTF-8 text (a byte order mark at the start and CR LF line ends are
// accepted). '#' starts a comment to the end of the line. A line that starts
// with a letter is a key line, "key: value"; the keys are name and waveform,
// each at most once. Every other line that is not blank is a step: a
// frequency with "Hz" after it (a space between them or none, in any case),
// for a sweep ".." and a second frequency, then the length. Frequencies are
// 0.01 to 20000 Hz with at most three decimals; lengths are M:SS, H:MM:SS or
// seconds followed by "s", the seconds with at most three decimals, 1 ms to
// 24 hours. A program has 1 to 1000 steps. A program without a name line is
// named after its file.
//
// The steps sound at exactly the frequencies given (ExactTone.h), unlike
// the two fixed programs' steps (Programs.h).
#pragma once

#include "ExactTone.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t MaxProgramSteps = 1000;
inline constexpr std::uint64_t MaxStepMs = std::uint64_t{24} * 3600 * 1000;

struct TFileStep {
    ExactTone::TSegment Segment; // frequencies in millihertz, and frames
    std::uint64_t Ms;            // the length as written, in milliseconds
    int Line;                    // where it was written, from 1
};

struct TFileProgram {
    std::string Name;
    ExactTone::TWaveform Waveform = ExactTone::TWaveform::Square;
    std::vector<TFileStep> Steps;
    std::uint64_t Ms() const;
};

// What is wrong with a program file, as "FILE:LINE: what is wrong", or
// "FILE: what is wrong" for the file as a whole.
class TProgramFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a program from Text; FileName names it in the messages and gives
// the name of a program without a name line. Throws TProgramFileError.
TFileProgram ParseProgram(std::string_view Text, const std::string& FileName);

// A UTF-8 file name as a path, wide where the system wants it so (Windows).
std::filesystem::path PathOfUtf8(const std::string& FileName);

// Reads the file FileName (UTF-8, also on Windows) and its program. Throws
// TProgramFileError, also when the file cannot be read.
TFileProgram ReadProgramFile(const std::string& FileName);

// The frames of a length in milliseconds at 44100 frames per second,
// rounded to nearest (1 ms is 44 frames, 3 ms 132, 10 ms 441).
std::uint64_t FramesOfMs(std::uint64_t Ms);

// A step's frequency in Hz as a program file writes it: "727.5", or
// "20 .. 30" for a sweep.
std::string FrequencyText(const ExactTone::TSegment& Segment);

// A number of thousandths as a program file writes it, without trailing
// zeros: 727500 millihertz is "727.5", 880000 "880", 10 "0.01".
std::string DecimalText(std::uint64_t Thousandths);
