// The waveform choice of a program run without the main window: one
// waveform, fixed for the whole run, answered to the stream callback.
#pragma once

#include "RenderStream.h"

#include <cstdint>

namespace DrVarden {

class TFixedWaveform final : public TWaveformSource {
public:
    explicit TFixedWaveform(std::uint8_t Waveform) : FWaveform(Waveform) {}
    std::uint8_t SelectedWaveform() const override { return FWaveform; }

private:
    std::uint8_t FWaveform;
};

} // namespace DrVarden
