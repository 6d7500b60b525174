/*
 * Formats times and the export's bar, and draws a status line on stderr that is redrawn in place
 * only when stderr is a terminal.
 */
#include "Progress.h"

#include <cstdio>
#include <unistd.h>

namespace DrVarden {

std::string Clock(std::uint64_t Ms) {
    const std::uint64_t Seconds = Ms / 1000;
    char Text[32];
    // Seconds are truncated: 179999 ms shows "2:59", and 3725000 ms reaches the hour form as
    // "1:02:05".
    if (Seconds >= 3600)
        std::snprintf(Text, sizeof Text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(Seconds / 3600),
                      static_cast<unsigned long long>(Seconds / 60 % 60),
                      static_cast<unsigned long long>(Seconds % 60));
    else
        std::snprintf(Text, sizeof Text, "%llu:%02llu",
                      static_cast<unsigned long long>(Seconds / 60),
                      static_cast<unsigned long long>(Seconds % 60));
    return Text;
}

TStatusLine::TStatusLine() : FTerminal(::isatty(STDERR_FILENO) == 1) {}

TStatusLine::~TStatusLine() {
    Finish();
}

void TStatusLine::Show(const std::string& Text) {
    // An unchanged text is not redrawn, which keeps a caller that polls often from writing to the
    // terminal on every poll.
    if (!FTerminal || (FOpen && Text == FShown))
        return;
    // Back to the start of the line, the text, and the rest of the old one
    // cleared.
    std::fprintf(stderr, "\r%s\033[K", Text.c_str());
    std::fflush(stderr);
    FShown = Text;
    FOpen = true;
}

void TStatusLine::Finish() {
    if (!FOpen)
        return;
    // The line break is written only after a Show, so Finish on a line never shown prints nothing.
    std::fputc('\n', stderr);
    std::fflush(stderr);
    FOpen = false;
    FShown.clear();
}

void TStatusLine::Print(const std::string& Text) {
    std::fprintf(stderr, "%s\n", Text.c_str());
    std::fflush(stderr);
}

std::string ProgressBar(std::uint64_t Done, std::uint64_t Total) {
    constexpr std::uint64_t Width = 40;
    // An empty total counts as finished. With 45 of 100 done, the bar is 45% with 18 of 40 marks.
    const std::uint64_t Percent = Total == 0 ? 100 : Done * 100 / Total;
    const std::uint64_t Filled = Total == 0 ? Width : Done * Width / Total;
    char Bar[Width + 16];
    std::snprintf(Bar, sizeof Bar, "[%-*s] %3u%%", static_cast<int>(Width),
                  std::string(Filled, '#').c_str(), static_cast<unsigned>(Percent));
    return Bar;
}

} // namespace DrVarden
