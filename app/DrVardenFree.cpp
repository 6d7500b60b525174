// Program start: the three windows, in the order the program relies on (the
// first is the main window), and the message loop until the application
// ends. The oscillator bank has built its tables before main runs.
#include "Application.h"
#include "FormStream.h"
#include "MessageBox.h"
#include "ProgramIcon.h"
#include "SdlOutput.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"
#include "Unit3.h"
#include "VardenFree.h"
#include "info.h"

#include <optional>

int main(int argc, char* argv[]) {
    // The sound server lists the program's sound under its name and icon.
    // Before any thread starts: the window system's start threads of its own.
    SdlAudio::SetIdentity("Dr. Varden frekvencia generátor", DRVARDEN_APP_ID);
    // A screen reader turned on after the program started finds it.
    TApplication::JoinAccessibilityBus();
    // SIGINT, SIGTERM and SIGHUP end the program like "Kilépés": loops end, a
    // running step stops its sound, the windows are destroyed, and the tone
    // generator puts the device volume back. Declared before the application
    // so that it goes after it: the signals stay handled until the windows
    // are gone and the volume is back, and a second Ctrl+C during that time
    // does not kill the program with the output left at full volume.
    std::optional<TTerminationSignals> Signals;
    TApplication App(argc, argv);
    Signals.emplace();
    Application->Initialize();
    Application->SetTitle("DrVardenFree");
    Application->SetDesktopEntry(DRVARDEN_APP_ID);
    // One window per desktop session: a second start brings the running
    // window forward and ends, before it touches the device volume or the
    // sound card.
    TSingleInstance Instance(DRVARDEN_APP_ID);
    if (!Instance.First())
        return 0;
    Instance.OnBringForward = [] { Application->BringToFront(); };
    // Compiled-in images that the tests decode; a failure would only leave
    // the window system's default icon, so the result is not examined.
    Application->SetIcon(
        {{ProgramIcon32Png, ProgramIcon32PngSize}, {ProgramIcon64Png, ProgramIcon64PngSize}});
    // A main window whose stored form cannot be read is not shown half
    // built: the program says why and ends.
    try {
        Application->CreateForm(Form1);
    } catch (const EReadError& Error) {
        MessageBoxA(nullptr, Error.what(), "", MB_OK | MB_ICONERROR);
        return 1;
    }
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);
    Application->Run();
    return 0;
}
