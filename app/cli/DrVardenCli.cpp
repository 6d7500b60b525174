// drvarden: the frequency programs from a shell (DrVardenCommand.h), on the
// sound library over SDL2 audio and the system's device volume (the sound
// server's on Linux).
#include "Console.h"
#include "DeviceVolumeSwitch.h"
#include "DrVardenCommand.h"
#include "SdlOutput.h"

int main(int argc, char** argv) {
    // Before any thread starts.
    SdlAudio::SetIdentity("drvarden", DRVARDEN_APP_ID);
    Console::TUtf8Arguments Arguments(argc, argv);
    return RunDrVarden(Arguments.Count(), Arguments.Values(), SetDeviceVolumeEnabled);
}
