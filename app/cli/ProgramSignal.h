// What a run of a program sounds: its steps' frames, one step after the
// other from program start, 16-bit stereo at 44100 frames per second. The
// export writes them all; the play hands each step's frames to the sound
// output. Two kinds: the fixed programs through the stream procedure and the
// oscillator bank (RenderStream.h), a program file through the exact
// oscillator (ExactTone.h).
#pragma once

#include "FixedWaveform.h"
#include "ProgramFile.h"
#include "Programs.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace DrVarden {

class TProgramSignal {
public:
    virtual ~TProgramSignal() = default;

    virtual std::size_t StepCount() const = 0;
    virtual std::uint64_t StepFrames(std::size_t Step) const = 0;
    virtual std::uint64_t StepMs(std::size_t Step) const = 0;
    // The step as the play's progress names it: "2128HZ (2128.048 Hz)".
    virtual std::string StepText(std::size_t Step) const = 0;

    // Step K's first frame comes next: its phase is where the steps before
    // it end, whatever was rendered of them. Called for 0, 1, ... in order
    // (0 is program start), while no stream renders.
    virtual void BeginStep(std::size_t Step) = 0;
    // The step's next Count frames, interleaved left then right. Runs on
    // the audio thread during a play: no allocation, no lock.
    virtual void Render(std::int16_t* Out, std::uint32_t Count) = 0;
    // Called once the last step was rendered or the run stopped.
    virtual void End() {}
    // Whether a play sounds every step in one stream, BeginStep then being
    // called on the audio thread for the steps after the first (it must
    // then neither allocate nor lock); otherwise each step has a stream of
    // its own, as the main window plays them.
    virtual bool OneStream() const { return false; }

    std::uint64_t TotalFrames() const;
    std::uint64_t TotalMs() const;
};

// A fixed program's steps at a waveform of the bank (DDFS::wfSquare or
// wfSine), each step FramesPerStep frames long, StepMs as the play counts it. It uses the stream
// procedure's globals (CurrentFrequency, OutputGain, WaveformSource and the oscillator bank) from
// its first BeginStep until End or its destruction, and must not be used
// while another stream renders.
class TFixedProgramSignal final : public TProgramSignal {
public:
    TFixedProgramSignal(std::span<const TProgramStep> Steps, std::uint8_t Waveform,
                        std::uint64_t FramesPerStep, std::uint64_t StepMs);
    ~TFixedProgramSignal() override;

    std::size_t StepCount() const override;
    std::uint64_t StepFrames(std::size_t Step) const override;
    std::uint64_t StepMs(std::size_t Step) const override;
    std::string StepText(std::size_t Step) const override;
    void BeginStep(std::size_t Step) override;
    void Render(std::int16_t* Out, std::uint32_t Count) override;
    void End() override;

private:
    std::span<const TProgramStep> FSteps;
    TFixedWaveform FSource;
    TWaveformSource* FPreviousSource = nullptr;
    std::uint64_t FFrames;
    std::uint64_t FStepMs;
    std::size_t FStep = 0;
    bool FStarted = false;
    // The accumulators at the current step's start.
    std::uint32_t FLeft = 0;
    std::uint32_t FRight = 0;
};

// A program of one's own at a waveform.
class TFileProgramSignal final : public TProgramSignal {
public:
    TFileProgramSignal(const TFileProgram& Program, ExactTone::TWaveform Waveform);

    std::size_t StepCount() const override;
    std::uint64_t StepFrames(std::size_t Step) const override;
    std::uint64_t StepMs(std::size_t Step) const override;
    std::string StepText(std::size_t Step) const override;
    void BeginStep(std::size_t Step) override;
    void Render(std::int16_t* Out, std::uint32_t Count) override;
    bool OneStream() const override { return true; }

private:
    const TFileProgram& FProgram;
    ExactTone::TWaveform FWaveform;
    ExactTone::TOscillator FOscillator;
    std::size_t FStep = 0;
    std::uint64_t FStart = 0; // the current step's start phase
};

} // namespace DrVarden
