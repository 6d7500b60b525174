// The two frequency programs: their steps, as the main window runs them and
// the drvarden command lists, exports and plays them. No window system and
// no sound output here.
//
// A step writes its frequency into CurrentFrequency (RenderStream.h) and
// sounds for StepInterval milliseconds. The oscillators advance by whole
// table entries of a 44099-entry table at 44100 frames per second, so a step
// of f Hz sounds at round(f) * 44100 / 44099 Hz (DDFS::SoundingFrequency).
#pragma once

#include "DDFS.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// One step of a frequency program: the frequency written into
// CurrentFrequency, the progress bar's position while it sounds, and the
// frequency as the windows show it (before "HZ").
struct TProgramStep {
    long double Frequency;
    int Progress;
    const char* Text;
};

// "Varden alap", the main window's upper button.
extern const TProgramStep BasicProgram[10];
// "BX vírus ellen", the lower button.
extern const TProgramStep BxProgram[2];

// Three minutes: the length of a step left to run out.
inline constexpr unsigned StepInterval = 180000;
// The output rate of the programs' stream, in frames per second.
inline constexpr std::uint32_t ProgramRate = DDFS::FrameRate;
// The frames of a whole step at ProgramRate: 7938000.
inline constexpr std::uint64_t StepFrames = std::uint64_t{StepInterval} * ProgramRate / 1000;

// A program by the name the command knows it by.
struct TProgram {
    const char* Name;  // "basic", "bx"
    const char* Title; // the caption of its button, without trailing blanks
    std::span<const TProgramStep> Steps;
};

// Both programs, basic first.
std::span<const TProgram> Programs();
// The program named Name, or nullptr.
const TProgram* FindProgram(std::string_view Name);
