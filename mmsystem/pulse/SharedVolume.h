// The saved volume of an output, shared by all our processes of the user.
//
// Each of our processes takes the output it plays on to full volume while it
// runs. With several of them at once (the window twice, the window beside
// tonegen or drvarden), each saving the volume it found would let a later one
// save the first one's full volume and "restore" that at its end. Instead
// they share one record: the first process to take an output saves the
// volume it found there, every later one joins without saving, and the last
// one to let go puts that first volume back and forgets it.
//
// The record lives in $XDG_RUNTIME_DIR/drvarden/ (a folder of mode 0700, the
// record and its lock file of mode 0600): one line per output, with the
// volume as its backend wrote it and the processes that hold it. It is read
// and replaced (a new file renamed over the old one) under flock on the lock
// file, which the system lets go of when a holder dies. A holder whose
// process is gone (killed, crashed) is dropped by the next process that
// looks; an output whose holders have all died keeps its volume, and the
// next process to take it adopts that volume rather than the full volume the
// dead one left. A record that cannot be read counts as absent.
//
// Without a runtime folder, or when the record cannot be locked or written,
// each process keeps the volume it found to itself, as a lone process would.
// No calls into the sound server here: the backend reads and writes the
// volume through the two functions it passes in, under the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace SharedVolume {

// A process, told apart from a later one that got the same number by the
// time it started (in clock ticks since boot, /proc/PID/stat).
struct THolder {
    pid_t Pid = 0;
    std::uint64_t Started = 0;
    bool operator==(const THolder&) const = default;
};

// This process.
THolder Self();
// Whether Holder's process still runs.
bool Alive(const THolder& Holder);

// One output's line of the record.
struct TEntry {
    std::string Output; // which output, as the backend names it (no newline)
    std::string Volume; // the volume to put back, as the backend wrote it
    std::vector<THolder> Holders;
    bool operator==(const TEntry&) const = default;
};

// The record as text and back. Parse gives nullopt for text that is not a
// record (a torn or foreign file), which then counts as absent.
std::string Format(const std::vector<TEntry>& Entries);
std::optional<std::vector<TEntry>> Parse(const std::string& Text);

class TRecord {
public:
    // Folder: where the record lives; empty for $XDG_RUNTIME_DIR/drvarden,
    // or no sharing when that variable is not set.
    explicit TRecord(std::string Folder = {});

    // Joins the holders of Output and gives the volume to put back at the
    // end: the one saved by the first holder, alive or dead, or else the
    // one ReadNow gives (read under the lock, so that no other process
    // reads the output meanwhile). nullopt, with nothing held, when there is
    // none to save (ReadNow gave none).
    std::optional<std::string> Hold(const std::string& Output,
                                    const std::function<std::optional<std::string>()>& ReadNow);

    // Lets go of Output. When no live holder is left, PutBack is called with
    // the saved volume under the lock, and the output is forgotten once it
    // returns true (a failed put-back keeps the volume for the next one).
    // Own is the volume this process was given by Hold: put back by itself
    // when the record no longer knows the output (it could not be read).
    void Release(const std::string& Output, const std::string& Own,
                 const std::function<bool(const std::string&)>& PutBack);

    // Where the record is; empty without sharing.
    const std::string& Folder() const { return FFolder; }

private:
    std::string FFolder;
};

} // namespace SharedVolume
