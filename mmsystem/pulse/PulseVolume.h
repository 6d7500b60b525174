// Control over the device-volume calls on the sound server.
#pragma once

#include "DeviceVolumeSwitch.h"

#include <string>

// The server name of the sink the device-volume calls act on: the default
// sink when a call first reached the sound server; empty before.
std::string DeviceVolumeOutput();
