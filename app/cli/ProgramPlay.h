// A frequency program played through the sound library (Bass.h) step by
// step, as the main window plays it: each step initialises the library, sets
// CurrentFrequency and OutputGain, creates and starts a user stream at 44100
// Hz that RenderStream fills, waits out the step and stops and releases the
// library.
//
// A step sounds for exactly its length in frames, from the phase the step
// before reached in exactly its own, so that what the sound card receives of
// a step is the export's frames of that step (ProgramExport.h) from its start
// on. The main window's stream, by contrast, renders on until the step is
// stopped: the frames the sound server is still to play then sound a few
// milliseconds beyond the step, and the frames it held and dropped at the
// stop move the next step's phase. Here the stream gives silence once the
// step's frames are out, and the next step starts where the step's own
// frames end.
#pragma once

#include "Interruption.h"
#include "ProgramSignal.h"
#include "Programs.h"

#include <cstdint>
#include <string>

namespace DrVarden {

struct TPlayRequest {
    const TProgram* Program;
    std::uint8_t Waveform; // DDFS::wfSquare or DDFS::wfSine
    unsigned StepMs = StepInterval;
};

struct TPlayResult {
    // 0 when every step was played; otherwise the signal that stopped it.
    int Signal = 0;
    // The main window's message for a call that failed, with the library's
    // error code, on one line; empty when nothing failed.
    std::string Failure;
};

// Plays the program, drawing its progress on stderr. Interruption's signal
// stops the sound within a few milliseconds and ends the play. The caller
// holds the device volume at full for the time of the call.
TPlayResult PlayProgram(const TPlayRequest& Request, const ToneGenCli::TInterruption& Interruption);

// Plays every step of Signal from program start in the same way: each step
// sounds its own frames and lasts its length in milliseconds. A program
// file's steps sound in one stream (TProgramSignal::OneStream), each going
// on into the next without a gap, so that what the sound card receives is
// the export's frames from the start.
TPlayResult PlaySignal(TProgramSignal& Signal, const ToneGenCli::TInterruption& Interruption);

} // namespace DrVarden
