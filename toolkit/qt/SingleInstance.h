// One window of the program per desktop session: the first process to start
// on a display keeps a small local server; a later one on the same display
// asks it to bring its window forward and ends.
//
// The key is the user's runtime folder and the display (the X display, or
// the Wayland socket), so that each session and each display, a test's
// private one too, has a window of its own. On a platform with no display of
// its own (offscreen, minimal) every process is the first. Ownership is a
// lock file that the system frees with a dead process, so a crashed first
// process never keeps the next one from starting, even when its process
// number has been given to another process since.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLockFile;

class TSingleInstance {
public:
    // Name: the program's id (its desktop entry's name). Needs the window
    // system's application object.
    explicit TSingleInstance(const std::string& Name);
    // The same for the display named Display (a key of letters, digits and
    // dashes) instead of this process's own.
    TSingleInstance(const std::string& Name, const std::string& Display);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // False when another process of this session and display runs the
    // program; it has been asked to bring its window forward (as far as it
    // could be reached within a few seconds).
    bool First() const { return FFirst; }

    // Called on the first process's main thread when a later one asks.
    std::function<void()> OnBringForward;

private:
    void Listen(const std::string& Path);
    static void Ask(const std::string& Path);

    bool FFirst = true;
    std::unique_ptr<QLockFile> FLock;
    std::unique_ptr<QLocalServer> FServer;
};
