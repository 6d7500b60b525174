/*
 * Reads the drvarden command line into a TRequest and builds the usage text from the same option
 * table. ReadRequest walks the arguments once. Words that are not options become operands in
 * order. Each option is looked up in Options through Find, and its setter fills the request.
 * UsageText joins the fixed head, one help entry per table row in table order, and the fixed tail,
 * and builds this only once.
 */
#include "DrVardenOptions.h"

#include "DDFS.h"
#include "Diagnostics.h"
#include "OptionValues.h"
#include "OptionWords.h"
#include "Programs.h"

#include <string_view>

namespace DrVarden {

namespace {

using ToneGenCli::Fail;
using ToneGenCli::Quoted;

// Only the exact lowercase words "square" and "sine" are accepted. Because HasWaveform is set
// after the check, a rejected value never counts as given. A later --waveform overwrites an
// earlier one.
void SetWaveform(TRequest& R, const std::string& Option, const std::string& Value) {
    if (Value == "square")
        R.Waveform = DDFS::wfSquare;
    else if (Value == "sine")
        R.Waveform = DDFS::wfSine;
    else
        Fail(Option + ": " + Quoted(Value) + " is not square or sine");
    R.HasWaveform = true;
}

// ParseInteger rejects text that is not a whole number. The range check then limits the value to 1
// to StepInterval milliseconds, so "0" and StepInterval + 1 both fail. Any accepted value fits the
// unsigned StepMs.
void SetStepMs(TRequest& R, const std::string& Option, const std::string& Value) {
    const long Ms = ToneGenCli::ParseInteger(Option, Value);
    // StepInterval is cast to long so that it is compared with the signed Ms, which may be
    // negative.
    if (Ms < 1 || Ms > static_cast<long>(StepInterval))
        Fail(Option + ": " + Value + " is not 1 to " + std::to_string(StepInterval));
    R.StepMs = static_cast<unsigned>(Ms);
    R.HasStepMs = true;
}

void SetHelp(TRequest& R, const std::string&, const std::string&) {
    R.Help = true;
}

void SetVersion(TRequest& R, const std::string&, const std::string&) {
    R.Version = true;
}

// One row per option. Alias and ValueName are null when absent, and MakeUsage and Find both test
// for that.
struct TOptionSpec {
    const char* Name;      // "--waveform"
    const char* Alias;     // another spelling, or null
    const char* ValueName; // the value in the usage ("NAME"); null for none
    const char* Help;      // its usage lines, one '\n' between two
    void (*Apply)(TRequest& Request, const std::string& Option, const std::string& Value);
};

// In the order of the usage text.
const TOptionSpec Options[] = {
    {"--waveform", nullptr, "NAME", "square or sine (default square, or a program\nfile's own)",
     SetWaveform},
    {"--step-ms", nullptr, "MS",
     "the length of each step of basic or bx in milliseconds,\n"
     "1 to 180000 (default 180000, three minutes); shorter\n"
     "steps are for trying the sound out",
     SetStepMs},
    {"--help", "-h", nullptr, "show this help and exit", SetHelp},
    {"--version", nullptr, nullptr, "show the version and exit", SetVersion},
};

// Matches the typed word exactly against the long name or the alias and returns null when neither
// matches. "-h" finds the --help row.
const TOptionSpec* Find(std::string_view Name) {
    for (const TOptionSpec& Spec : Options)
        if (Name == Spec.Name || (Spec.Alias != nullptr && Name == Spec.Alias))
            return &Spec;
    return nullptr;
}

const char* const UsageHead = R"(Usage: drvarden list [PROGRAM]
  or:  drvarden export PROGRAM [OPTION]... FILE
  or:  drvarden play PROGRAM [OPTION]...
List, export or play the two frequency programs of DrVardenFree: basic
(ten steps) and bx (two steps), the window's two buttons. Each step sounds
for three minutes, the square or sine wave of the oscillator bank at the
step's frequency, and the next step goes on from the phase it left.

PROGRAM may also be a program file of one's own: an argument that is not
basic or bx and names an existing file, has a '/' in it or ends in .txt or
.prog. Its steps sound at exactly the frequencies it gives, and may be
sweeps; see PROGRAM FILES below.

Commands:
  list [PROGRAM]       show each program's steps: the frequency the window
                       shows, the frequency set, the frequency that sounds
                       (the oscillators advance by whole entries of a
                       44099-entry table, so f Hz sounds at
                       round(f) x 44100 / 44099 Hz), the step's length and
                       the program's; only PROGRAM's when given
  export PROGRAM FILE  write the whole program from its start, 16-bit stereo
                       at 44100 Hz, as the sound card receives it: a WAV
                       file when FILE ends in .wav, FLAC when it ends in
                       .flac. An existing FILE is replaced only once the new
                       one is complete.
  play PROGRAM         play the program step by step through the sound
                       output, as the window's buttons do

Options:
)";

const char* const UsageTail = R"(
While play sounds, the output device is at full volume; its volume is put
back when the command ends, also on Ctrl+C, SIGTERM or SIGHUP, which stop
the sound at once.

Program files:
  A program file is UTF-8 text, a step or a key on each line: the lines
  "name: Esti program", "waveform: sine", "727.5 Hz 3:00", "880 Hz 90s" and
  "20 Hz .. 30 Hz 5:00" make a program of that name and waveform of three
  steps, the last a sweep from 20 to 30 Hz over five minutes; "#" starts a
  comment.

  A step is a frequency followed by Hz, 0.01 to 20000 Hz with at most three
  decimals, then its length: M:SS, H:MM:SS or seconds followed by s, with at
  most three decimals, 1 ms to 24 hours. A sweep gives two frequencies with
  .. between them; its frequency moves linearly from the first to the
  second over the step. A program has 1 to 1000 steps, each at most one
  name and waveform line; without a name it is named after its file.
  --waveform, when given, overrides the file's waveform; --step-ms is for
  basic and bx only. The sound is 16-bit stereo at 44100 Hz, the right
  channel half a period ahead of the left, at the levels of the fixed
  programs; the phase runs on from step to step without a jump. A line that
  cannot be used is reported as FILE:LINE: what is wrong, and nothing is
  played or written.

Exit status: 0 when done; 1 when no sound output could be opened or
started; 2 for bad input (an unknown command, program or waveform, a value
that is not a number, a program file that cannot be read or used, a file
that cannot be written); 128 plus the signal's number when a signal stopped
play.
)";

// An option and its value stand two blanks in; its help starts in this
// column, on the same line when at least two blanks are left before it and
// on the next line otherwise. help2man takes the layout as it is.
constexpr std::size_t HelpColumn = 23;

using ToneGenCli::AppendHelpEntry;
using ToneGenCli::ReadOption;

// Each row becomes a line such as "  -h, --help" or "  --waveform NAME". AppendHelpEntry places
// the help text at HelpColumn after it.
std::string MakeUsage() {
    std::string Text = UsageHead;
    for (const TOptionSpec& Spec : Options) {
        std::string Line = "  ";
        if (Spec.Alias != nullptr)
            Line += std::string(Spec.Alias) + ", ";
        Line += Spec.Name;
        if (Spec.ValueName != nullptr)
            Line += std::string(" ") + Spec.ValueName;
        AppendHelpEntry(Text, Line, Spec.Help, HelpColumn);
    }
    return Text + UsageTail;
}

} // namespace

TRequest ReadRequest(int argc, char** argv) {
    TRequest Request;
    bool OptionsEnded = false;
    for (int I = 1; I < argc; ++I) {
        std::string Name = argv[I];
        // Arguments after "--", the empty string, a lone "-" and anything not starting with '-'
        // are all kept as operands. A lone "-" can therefore name a file or program.
        if (OptionsEnded || Name.empty() || Name[0] != '-' || Name == "-") {
            Request.Operands.push_back(Name);
            continue;
        }
        // The "--" itself is dropped and not added to the operands.
        if (Name == "--") {
            OptionsEnded = true;
            continue;
        }
        // ReadOption reads the option and its value for this argument, with Find as the lookup and
        // "drvarden" as the name used in its messages.
        const auto [Spec, Value] = ReadOption(argc, argv, I, Find, "drvarden");
        // The setter always receives Spec->Name rather than the spelling typed. A message about an
        // aliased option therefore names its long form.
        Spec->Apply(Request, Spec->Name, Value);
    }
    return Request;
}

const std::string& UsageText() {
    // Built on the first call only; every later call returns a reference to the same string.
    static const std::string Text = MakeUsage();
    return Text;
}

} // namespace DrVarden
