/*
 * Implements the two kinds of step signal. The fixed kind borrows the stream procedure's globals:
 * its first BeginStep saves WaveformSource and puts its own waveform there, sets CurrentFrequency
 * and OutputGain for each step, and End, also run by the destructor, puts the saved source back.
 * It computes each later step's start phase from the accumulators saved at the step before's
 * start, so how much of a step was rendered does not matter. The file kind keeps its own start
 * phase and hands each step's segment to the exact oscillator.
 */
#include "ProgramSignal.h"

#include "DDFS.h"
#include "RenderStream.h"

#include <cstdio>

namespace DrVarden {

// The oscillator channels RenderStream reads (left, right).
namespace {
constexpr std::uint8_t LeftChannel = 1;
constexpr std::uint8_t RightChannel = 9;
} // namespace

// Adds up each step's own length, so it also holds when steps differ in length.
std::uint64_t TProgramSignal::TotalFrames() const {
    std::uint64_t Sum = 0;
    for (std::size_t K = 0; K < StepCount(); ++K)
        Sum += StepFrames(K);
    return Sum;
}

std::uint64_t TProgramSignal::TotalMs() const {
    std::uint64_t Sum = 0;
    for (std::size_t K = 0; K < StepCount(); ++K)
        Sum += StepMs(K);
    return Sum;
}

TFixedProgramSignal::TFixedProgramSignal(std::span<const TProgramStep> Steps, std::uint8_t Waveform,
                                         std::uint64_t FramesPerStep, std::uint64_t StepMs)
    : FSteps(Steps), FSource(Waveform), FFrames(FramesPerStep), FStepMs(StepMs) {}

TFixedProgramSignal::~TFixedProgramSignal() {
    End();
}

std::size_t TFixedProgramSignal::StepCount() const {
    return FSteps.size();
}
std::uint64_t TFixedProgramSignal::StepFrames(std::size_t) const {
    return FFrames;
}
std::uint64_t TFixedProgramSignal::StepMs(std::size_t) const {
    return FStepMs;
}

std::string TFixedProgramSignal::StepText(std::size_t Step) const {
    const TProgramStep& S = FSteps[Step];
    char Heard[48];
    // Three decimals of DDFS::SoundingFrequency for the step's frequency, after the step's own
    // text, as in "2128HZ (2128.048 Hz)".
    std::snprintf(Heard, sizeof Heard, "%.3Lf Hz", DDFS::SoundingFrequency(S.Frequency));
    return std::string(S.Text) + "HZ (" + Heard + ")";
}

void TFixedProgramSignal::BeginStep(std::size_t Step) {
    // Only the first call saves the previous source, so later steps never save the signal's own
    // source in its place.
    if (!FStarted) {
        FStarted = true;
        FPreviousSource = WaveformSource;
        WaveformSource = &FSource;
    }
    if (Step == 0) {
        // Program start: the left channel at entry 0, the right half a
        // period ahead.
        DDFS::Initialise();
    } else {
        // The step before moved the phase by its own length, also when less
        // or more of it was rendered (a stream stopped at the step's end).
        const std::uint32_t Rounded = DDFS::RoundedPhaseStep(FSteps[FStep].Frequency);
        // FFrames frames of the step before's rounded phase step, counted from where that step
        // started and not from where rendering stopped.
        DDFS::PhaseAccumulators[LeftChannel] = DDFS::PhaseAfter(FLeft, Rounded, FFrames);
        DDFS::PhaseAccumulators[RightChannel] = DDFS::PhaseAfter(FRight, Rounded, FFrames);
    }
    FStep = Step;
    // Kept so that the next BeginStep can work out its start from this one's.
    FLeft = DDFS::PhaseAccumulators[LeftChannel];
    FRight = DDFS::PhaseAccumulators[RightChannel];
    CurrentFrequency = FSteps[Step].Frequency;
    OutputGain = 1.0L;
}

void TFixedProgramSignal::Render(std::int16_t* Out, std::uint32_t Count) {
    // Four bytes a frame, two channels of 16 bits: 100 frames ask RenderStream for 400 bytes.
    RenderStream(0, Out, Count * 4, nullptr);
}

void TFixedProgramSignal::End() {
    // FStarted makes End safe to call twice, so an explicit End followed by the destructor
    // restores the source only once.
    if (FStarted) {
        WaveformSource = FPreviousSource;
        FStarted = false;
    }
}

TFileProgramSignal::TFileProgramSignal(const TFileProgram& Program, ExactTone::TWaveform Waveform)
    : FProgram(Program), FWaveform(Waveform) {}

std::size_t TFileProgramSignal::StepCount() const {
    return FProgram.Steps.size();
}
std::uint64_t TFileProgramSignal::StepFrames(std::size_t Step) const {
    return FProgram.Steps[Step].Segment.Frames;
}
std::uint64_t TFileProgramSignal::StepMs(std::size_t Step) const {
    return FProgram.Steps[Step].Ms;
}

std::string TFileProgramSignal::StepText(std::size_t Step) const {
    return FrequencyText(FProgram.Steps[Step].Segment) + " Hz";
}

void TFileProgramSignal::BeginStep(std::size_t Step) {
    // Program start is phase 0; each step starts exactly where the one
    // before ended.
    if (Step == 0)
        FStart = 0;
    else
        FStart = ExactTone::PhaseAfter(FProgram.Steps[FStep].Segment, FStart);
    // Kept so that the next BeginStep advances from this step's segment.
    FStep = Step;
    FOscillator.Begin(FProgram.Steps[Step].Segment, FStart);
}

void TFileProgramSignal::Render(std::int16_t* Out, std::uint32_t Count) {
    FOscillator.Render(Out, Count, FWaveform);
}

} // namespace DrVarden
