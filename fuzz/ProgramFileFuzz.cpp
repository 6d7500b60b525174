// Fuzz target: program files of one's own, as drvarden reads them from a
// user's text.
//
// The input is the file's text. A program that is read has 1 to 1000 steps,
// each within the limits of the format (0.01 to 20000 Hz, 1 ms to 24 hours,
// at least one frame), and the first frames of every step render in both
// waves; a program that is not read says so only with a TProgramFileError
// whose message starts with the file's name.
#include "ProgramFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Finding(const char* What) {
    std::fprintf(stderr, "program file: %s\n", What);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    TFileProgram Program;
    try {
        Program = ParseProgram(Text, "f.txt");
    } catch (const TProgramFileError& Error) {
        if (std::string_view(Error.what()).substr(0, 6) != "f.txt:")
            Finding("a message that does not start with the file's name");
        return 0;
    }
    if (Program.Steps.empty() || Program.Steps.size() > MaxProgramSteps)
        Finding("a program of no steps or of more than 1000");
    std::uint64_t Phase = 0;
    for (const TFileStep& Step : Program.Steps) {
        const ExactTone::TSegment& S = Step.Segment;
        if (S.FromMilliHz < ExactTone::MinMilliHz || S.FromMilliHz > ExactTone::MaxMilliHz ||
            S.ToMilliHz < ExactTone::MinMilliHz || S.ToMilliHz > ExactTone::MaxMilliHz)
            Finding("a frequency outside 0.01 to 20000 Hz");
        if (Step.Ms < 1 || Step.Ms > MaxStepMs || S.Frames < 1 || S.Frames > ExactTone::MaxFrames ||
            S.Frames != FramesOfMs(Step.Ms))
            Finding("a length outside 1 ms to 24 hours, or frames that are not its own");
        std::int16_t Out[2 * 64];
        for (const auto Wave : {ExactTone::TWaveform::Square, ExactTone::TWaveform::Sine}) {
            ExactTone::TOscillator Oscillator;
            Oscillator.Begin(S, Phase);
            Oscillator.Render(Out, 64, Wave);
            for (int I = 0; I < 64; ++I)
                if (Out[2 * I + 1] != -Out[2 * I])
                    Finding("a right channel that is not half a period ahead");
        }
        Phase = ExactTone::PhaseAfter(S, Phase);
        if (Phase >= ExactTone::PhaseUnits)
            Finding("a step's end phase beyond a period");
    }
    return 0;
}
