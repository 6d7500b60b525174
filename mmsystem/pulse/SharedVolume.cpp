#include "SharedVolume.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace SharedVolume {

namespace {

constexpr const char* Header = "drvarden-volume 1";
constexpr const char* RecordName = "volume";
constexpr const char* LockName = "volume.lock";
// A live holder keeps the lock for one short call to the sound server at
// most; waiting longer than this means something is wrong, and the process
// goes on alone rather than hang.
constexpr auto LockTimeout = std::chrono::seconds(5);

// Tabs, line ends and '%' in a field are written as %09, %0A and %25.
struct TEscape {
    char Plain;
    const char* Code;
};
constexpr TEscape Escapes[] = {{'%', "25"}, {'\t', "09"}, {'\n', "0A"}};

std::string Escape(const std::string& Text) {
    std::string Out;
    for (const char C : Text) {
        const auto* E = std::find_if(std::begin(Escapes), std::end(Escapes),
                                     [C](const TEscape& X) { return X.Plain == C; });
        if (E != std::end(Escapes))
            Out += std::string("%") + E->Code;
        else
            Out += C;
    }
    return Out;
}

std::optional<std::string> Unescape(const std::string& Text) {
    std::string Out;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] != '%') {
            Out += Text[I];
            continue;
        }
        const std::string Code = Text.substr(I + 1, 2);
        const auto* E = std::find_if(std::begin(Escapes), std::end(Escapes),
                                     [&Code](const TEscape& X) { return Code == X.Code; });
        if (E == std::end(Escapes))
            return std::nullopt;
        Out += E->Plain;
        I += 2;
    }
    return Out;
}

std::vector<std::string> Split(const std::string& Text, char Separator) {
    std::vector<std::string> Parts;
    std::size_t Start = 0;
    while (true) {
        const std::size_t End = Text.find(Separator, Start);
        Parts.push_back(Text.substr(Start, End - Start));
        if (End == std::string::npos)
            return Parts;
        Start = End + 1;
    }
}

std::optional<std::uint64_t> Number(const std::string& Text) {
    if (Text.empty() || Text.size() > 19 ||
        !std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; }))
        return std::nullopt;
    return std::stoull(Text);
}

// The start time of a process, field 22 of /proc/PID/stat; 0 when it
// cannot be read. The command name (field 2, in parentheses) may hold
// blanks and parentheses itself, so the fields are counted from its end.
std::uint64_t StartTime(pid_t Pid) {
    const std::string Path = "/proc/" + std::to_string(Pid) + "/stat";
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return 0;
    char Buffer[1024];
    const ssize_t Got = ::read(Fd, Buffer, sizeof Buffer - 1);
    ::close(Fd);
    if (Got <= 0)
        return 0;
    const std::string Stat(Buffer, static_cast<std::size_t>(Got));
    const std::size_t NameEnd = Stat.rfind(')');
    if (NameEnd == std::string::npos)
        return 0;
    // Fields 3 onwards, separated by single blanks; the start time is the
    // 20th of them.
    const std::vector<std::string> Fields = Split(Stat.substr(NameEnd + 2), ' ');
    if (Fields.size() < 20)
        return 0;
    return Number(Fields[19]).value_or(0);
}

// The record's lock, held for the life of the object.
class TLock {
public:
    explicit TLock(const std::string& Folder) {
        if (Folder.empty())
            return;
        if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST)
            return;
        // Our own folder, not another user's or a link planted in its place.
        struct stat Info {};
        if (::lstat(Folder.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode) ||
            Info.st_uid != ::geteuid())
            return;
        const std::string Path = Folder + "/" + LockName;
        FFd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (FFd < 0)
            return;
        const auto Deadline = std::chrono::steady_clock::now() + LockTimeout;
        while (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() > Deadline) {
                ::close(FFd);
                FFd = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~TLock() {
        if (FFd >= 0)
            ::close(FFd); // lets go of the lock
    }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

    explicit operator bool() const { return FFd >= 0; }

private:
    int FFd = -1;
};

// The record's entries; none when there is no record or it cannot be read.
std::vector<TEntry> Load(const std::string& Folder) {
    const std::string Path = Folder + "/" + RecordName;
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (Fd < 0)
        return {};
    std::string Text;
    char Buffer[4096];
    ssize_t Got;
    while ((Got = ::read(Fd, Buffer, sizeof Buffer)) > 0 && Text.size() < (1u << 20))
        Text.append(Buffer, static_cast<std::size_t>(Got));
    ::close(Fd);
    return Parse(Text).value_or(std::vector<TEntry>{});
}

bool WriteAll(int Fd, const std::string& Text) {
    std::size_t Done = 0;
    while (Done < Text.size()) {
        const ssize_t Wrote = ::write(Fd, Text.data() + Done, Text.size() - Done);
        if (Wrote < 0 && errno == EINTR)
            continue;
        if (Wrote <= 0)
            return false;
        Done += static_cast<std::size_t>(Wrote);
    }
    return true;
}

// Replaces the record as a whole: a reader finds the old one or the new one,
// never a part. No entries: no record.
bool Store(const std::string& Folder, const std::vector<TEntry>& Entries) {
    const std::string Path = Folder + "/" + RecordName;
    if (Entries.empty())
        return ::unlink(Path.c_str()) == 0 || errno == ENOENT;
    const std::string Temporary = Path + ".new";
    const int Fd =
        ::open(Temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (Fd < 0)
        return false;
    const bool Written = WriteAll(Fd, Format(Entries)) && ::fsync(Fd) == 0;
    if (::close(Fd) != 0 || !Written || ::rename(Temporary.c_str(), Path.c_str()) != 0) {
        ::unlink(Temporary.c_str());
        return false;
    }
    return true;
}

void DropTheDead(std::vector<TEntry>& Entries) {
    for (TEntry& Entry : Entries)
        std::erase_if(Entry.Holders, [](const THolder& Holder) { return !Alive(Holder); });
}

std::vector<TEntry>::iterator Find(std::vector<TEntry>& Entries, const std::string& Output) {
    return std::find_if(Entries.begin(), Entries.end(),
                        [&](const TEntry& Entry) { return Entry.Output == Output; });
}

} // namespace

THolder Self() {
    const pid_t Pid = ::getpid();
    return THolder{Pid, StartTime(Pid)};
}

bool Alive(const THolder& Holder) {
    if (Holder.Pid <= 0)
        return false;
    if (::kill(Holder.Pid, 0) != 0 && errno != EPERM)
        return false;
    // The number may have been given to a later process meanwhile.
    const std::uint64_t Started = StartTime(Holder.Pid);
    return Holder.Started == 0 || Started == 0 || Started == Holder.Started;
}

std::string Format(const std::vector<TEntry>& Entries) {
    std::string Text = std::string(Header) + "\n";
    for (const TEntry& Entry : Entries) {
        Text += Escape(Entry.Output) + "\t" + Escape(Entry.Volume) + "\t";
        for (std::size_t I = 0; I < Entry.Holders.size(); ++I) {
            if (I > 0)
                Text += ",";
            Text += std::to_string(Entry.Holders[I].Pid) + ":" +
                    std::to_string(Entry.Holders[I].Started);
        }
        Text += "\n";
    }
    return Text;
}

std::optional<std::vector<TEntry>> Parse(const std::string& Text) {
    std::vector<std::string> Lines = Split(Text, '\n');
    // Every line ends with a line end, the last one too.
    if (Lines.size() < 2 || Lines.front() != Header || !Lines.back().empty())
        return std::nullopt;
    Lines.pop_back();
    std::vector<TEntry> Entries;
    for (std::size_t L = 1; L < Lines.size(); ++L) {
        const std::vector<std::string> Fields = Split(Lines[L], '\t');
        if (Fields.size() != 3)
            return std::nullopt;
        TEntry Entry;
        const auto Output = Unescape(Fields[0]);
        const auto Volume = Unescape(Fields[1]);
        if (!Output || !Volume || Output->empty() || Volume->empty())
            return std::nullopt;
        Entry.Output = *Output;
        Entry.Volume = *Volume;
        if (!Fields[2].empty()) {
            for (const std::string& Item : Split(Fields[2], ',')) {
                const std::vector<std::string> Parts = Split(Item, ':');
                if (Parts.size() != 2)
                    return std::nullopt;
                const auto Pid = Number(Parts[0]);
                const auto Started = Number(Parts[1]);
                if (!Pid || !Started || *Pid == 0 || *Pid > 0x7FFFFFFF)
                    return std::nullopt;
                Entry.Holders.push_back(THolder{static_cast<pid_t>(*Pid), *Started});
            }
        }
        if (Find(Entries, Entry.Output) != Entries.end())
            return std::nullopt;
        Entries.push_back(std::move(Entry));
    }
    return Entries;
}

TRecord::TRecord(std::string Folder) : FFolder(std::move(Folder)) {
    if (!FFolder.empty())
        return;
    const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
    if (Runtime != nullptr && Runtime[0] == '/')
        FFolder = std::string(Runtime) + "/drvarden";
}

std::optional<std::string>
TRecord::Hold(const std::string& Output,
              const std::function<std::optional<std::string>()>& ReadNow) {
    const TLock Lock(FFolder);
    if (!Lock)
        return ReadNow();
    std::vector<TEntry> Entries = Load(FFolder);
    DropTheDead(Entries);
    const THolder Me = Self();
    std::optional<std::string> Found;
    auto Entry = Find(Entries, Output);
    if (Entry != Entries.end()) {
        Found = Entry->Volume;
        if (std::find(Entry->Holders.begin(), Entry->Holders.end(), Me) == Entry->Holders.end())
            Entry->Holders.push_back(Me);
    } else {
        Found = ReadNow();
        if (Found)
            Entries.push_back(TEntry{Output, *Found, {Me}});
    }
    // A record that cannot be written leaves this process with the volume
    // it was given, which its Release then puts back itself.
    Store(FFolder, Entries);
    return Found;
}

void TRecord::Release(const std::string& Output, const std::string& Own,
                      const std::function<bool(const std::string&)>& PutBack) {
    const TLock Lock(FFolder);
    if (!Lock) {
        PutBack(Own);
        return;
    }
    std::vector<TEntry> Entries = Load(FFolder);
    DropTheDead(Entries);
    auto Entry = Find(Entries, Output);
    if (Entry == Entries.end()) {
        PutBack(Own);
    } else {
        std::erase(Entry->Holders, Self());
        if (Entry->Holders.empty() && PutBack(Entry->Volume))
            Entries.erase(Entry);
    }
    Store(FFolder, Entries);
}

} // namespace SharedVolume
