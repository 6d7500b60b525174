// The picture of a run: each step's frequency over time (logarithmic), and
// the recorded level, as a PNG file.
#pragma once

#include <string>
#include <vector>

namespace Soak {

struct TTimelineStep {
    double StartSeconds = 0.0; // in the recording
    double EndSeconds = 0.0;
    double Hz = 0.0;
    double LevelDbfs = 0.0;
    std::string Label;
    bool Good = false; // drawn in green, otherwise red
};

// Levels holds one value per WindowSeconds of the recording, from its start.
// Needs a running Qt application (any platform, offscreen included).
bool DrawTimeline(const std::string& Path, const std::string& Title,
                  const std::vector<TTimelineStep>& Steps, const std::vector<double>& Levels,
                  double WindowSeconds, double TotalSeconds);

} // namespace Soak
