// The options of the tonegen command, in one table: each option's name, the
// name of its value, its lines of the usage text and what it does. The usage
// text (tonegen --help, and from it the manual page) and the reading and
// applying of the command line all come from the table.
//
// Options take effect in the order given: a later one overrides an earlier
// one, and state that carries (the octave of --note) carries from one to the
// next.
#pragma once

#include "ToneGen.h"

#include <string>
#include <vector>

namespace ToneGenCli {

// What the options ask of the command as a whole, known before the component
// is made: a play decides whether the device volume may be touched at all.
struct TRunRequest {
    bool Help = false;
    bool Play = false;
    bool Loop = false;
    bool Volume = false; // --volume, which needs a play
};

// What the options set, in order, once the component exists.
struct TToneTarget {
    explicit TToneTarget(TToneGen& AGen) : Gen(AGen) {}

    TToneGen& Gen;
    bool Envelope = false; // render with the envelope (--adsr)
    bool Export = false;
    std::string ExportName;
};

// What an option asks of the run (TRunRequest); most ask nothing of it.
enum class TRunEffect { None, Help, Play, Loop, Volume };

struct TOptionSpec {
    const char* Name;      // "--frequency"
    const char* Alias;     // another spelling the command takes (not in the usage), or null
    const char* ValueName; // the value in the usage ("HZ"); null for an option without a value
    const char* Help;      // its usage lines, one '\n' between two
    TRunEffect Effect;
    // Applies the option to the component, or to the command's own choices;
    // null for an option that only asks something of the run. Option is the
    // name, as messages give it.
    void (*Apply)(TToneTarget& Target, const std::string& Option, const std::string& Value);
};

// An option as given, with its value when it takes one.
struct TGivenOption {
    const TOptionSpec* Spec;
    std::string Value;
};

// The options argv[1] to argv[argc - 1], each as "--name value" or
// "--name=value". An unknown option, a missing value or a value given to an
// option without one is bad input; the first in the order given is reported.
std::vector<TGivenOption> ReadOptions(int argc, char** argv);

TRunRequest RequestOf(const std::vector<TGivenOption>& Options);

// Applies every option in the order given.
void ApplyOptions(const std::vector<TGivenOption>& Options, TToneTarget& Target);

// tonegen --help.
const std::string& UsageText();

} // namespace ToneGenCli
