// Running a command as a user runs it from a shell, with what it printed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace TestSupport {

inline std::string ReadText(const std::filesystem::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Text as one word of the shell, whatever it holds.
inline std::string ShellQuoted(const std::string& Text) {
    std::string Quoted = "'";
    for (char C : Text)
        Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Quoted + "'";
}

// Text a command wrote on stderr without the note that nothing keeps the
// machine awake while it plays, which it writes where the test runs without
// a desktop's session bus.
inline std::string WithoutKeepAwakeNote(const std::string& Err) {
    std::string Kept;
    std::size_t Start = 0;
    while (Start < Err.size()) {
        std::size_t End = Err.find('\n', Start);
        End = End == std::string::npos ? Err.size() : End + 1;
        const std::string Line = Err.substr(Start, End - Start);
        if (Line.find(": the machine may suspend while ") == std::string::npos)
            Kept += Line;
        Start = End;
    }
    return Kept;
}

struct TResult {
    int Status; // the exit status; -1 when the command did not exit
    std::string Out;
    std::string Err;
};

// Runs Program with Args through the shell, with Prefix (shell text such as
// "ulimit -f 10;") before it; its output goes through files in Folder, which
// are removed again.
inline TResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                          const std::filesystem::path& Folder, const std::string& Prefix = "") {
    std::string Command = Prefix + ShellQuoted(Program);
    for (const std::string& Arg : Args)
        Command += ' ' + ShellQuoted(Arg);
    const std::filesystem::path Out = Folder / ".stdout";
    const std::filesystem::path Err = Folder / ".stderr";
    Command += " >" + ShellQuoted(Out.string()) + " 2>" + ShellQuoted(Err.string());
    const int Raw = std::system(Command.c_str());
    TResult Result{WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1, ReadText(Out), ReadText(Err)};
    std::filesystem::remove(Out);
    std::filesystem::remove(Err);
    return Result;
}

} // namespace TestSupport
