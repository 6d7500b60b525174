// The drvarden command as a function, so that the program and the tests run
// the same code: the program's main is a call of RunDrVarden.
//
// The command reaches the device volume through MMSystem.h (the tone
// generator component, as the main window's ToneGen1 does) and the sound
// output through the sound library (Bass.h); the program that links it
// chooses their implementations.
#pragma once

// Turns the device-volume calls on or off (SetDeviceVolumeEnabled of the
// sound server's implementation). The command turns them off unless it
// plays, so that listing and exporting never touch the user's volume.
using TDeviceVolumeSwitch = void (*)(bool Enabled);

// Runs the command with the arguments argv[1] to argv[argc - 1] and returns
// its exit status: 0 when it did what it was asked; 1 when no sound output
// could be opened or started (the main window's message and the sound
// library's error code on stderr); 2 for bad input (one line on stderr); 128
// plus the signal's number when Ctrl+C, SIGTERM or SIGHUP stopped a play. It
// never exits the process. SwitchDeviceVolume may be null.
//
// A play blocks SIGINT, SIGTERM and SIGHUP in the calling thread and leaves
// them blocked, so that a signal that comes while the command ends stays
// pending until the process ends.
int RunDrVarden(int argc, char** argv, TDeviceVolumeSwitch SwitchDeviceVolume);
