// Turning the device-volume calls off, for a tool that must leave the user's
// volume alone unless it is asked to play. Each device-volume backend that a
// command links implements it.
#pragma once

// While disabled, the device-volume calls fail at once as they do without a
// device. Enabled at start.
void SetDeviceVolumeEnabled(bool Value);
