// tonegen: the tone generator component from a shell (ToneGenCommand.h), on
// the system's device volume (the sound server's on Linux) and the system
// sound player on SDL2 audio.
#include "Console.h"
#include "DeviceVolumeSwitch.h"
#include "SdlOutput.h"
#include "ToneGenCommand.h"

int main(int argc, char** argv) {
    // Before any thread starts.
    SdlAudio::SetIdentity("tonegen", "hu.drvarden.DrVardenFree");
    Console::TUtf8Arguments Arguments(argc, argv);
    return RunToneGen(Arguments.Count(), Arguments.Values(), SetDeviceVolumeEnabled);
}
