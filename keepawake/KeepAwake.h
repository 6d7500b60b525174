// Keeping the machine from suspending by itself while a program plays.
//
// A desktop suspends an idle machine after some minutes without keyboard or
// mouse input, and sound alone does not count as activity. While a frequency
// program runs (the window's two programs, `drvarden play`) or `tonegen`
// plays, the program holds one inhibitor of automatic suspend, with a reason
// the desktop shows; it names suspend only, so the screen still blanks and
// locks as the user set it, and a suspend the user asks for still happens.
//
// Hold and Release return at once: the desktop is asked on a thread of the
// layer's, so a desktop that answers late, or never, delays no step and no
// window; an answer that comes after Release is given back at once. Holding
// while held, or releasing while not held, changes nothing. The backend is
// chosen by the program's libraries: D-Bus (dbus/), or none (null/).
#pragma once

#include <functional>
#include <string>

namespace KeepAwake {

struct TRequest {
    // Who asks: the program's application id or name.
    std::string Application;
    // What the desktop shows as the reason, in the user's words.
    std::string Reason;
};

// From the first step's start: asks the desktop to keep the machine awake.
void Hold(const TRequest& Request);
// At the run's end, however it ends: gives the inhibitor back.
void Release();

// Called once, on the layer's thread, when the machine cannot be kept
// awake (no desktop interface to ask, or every one refused), with a short
// description of why; the commands print it. Set before the first Hold.
void SetUnavailableReport(std::function<void(const std::string& Why)> Report);

// Gives back whatever is held and ends the layer's thread; waits a short
// bounded time at most. Called at the program's end (also by itself as the
// process exits).
void Shutdown();

// Holds for the life of the object.
class THold {
public:
    explicit THold(const TRequest& Request) { Hold(Request); }
    ~THold() { Release(); }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;
};

} // namespace KeepAwake
