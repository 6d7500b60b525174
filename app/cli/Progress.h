// What the drvarden command shows while it works: on a terminal a line
// redrawn in place, otherwise nothing for an export and one line per step of
// a play. Everything goes to stderr, so that stdout carries only what a
// command is asked to print.
#pragma once

#include <cstdint>
#include <string>

namespace DrVarden {

// Milliseconds as the command shows a time: "3:00", "29:59", "1:00:00".
std::string Clock(std::uint64_t Ms);

// A line on stderr that a terminal shows redrawn in place.
class TStatusLine {
public:
    // Whether stderr is a terminal: only then is anything redrawn.
    TStatusLine();
    // Ends a line left open on the terminal.
    ~TStatusLine();
    TStatusLine(const TStatusLine&) = delete;
    TStatusLine& operator=(const TStatusLine&) = delete;

    bool OnTerminal() const { return FTerminal; }
    // Draws Text over the line on a terminal, unless it is the text shown.
    void Show(const std::string& Text);
    // Ends the line on a terminal; the next Show starts a new one.
    void Finish();
    // Prints Text and a line break, whatever stderr is.
    static void Print(const std::string& Text);

private:
    bool FTerminal;
    bool FOpen = false;
    std::string FShown;
};

// The export's bar: "[#########           ]  45%".
std::string ProgressBar(std::uint64_t Done, std::uint64_t Total);

} // namespace DrVarden
