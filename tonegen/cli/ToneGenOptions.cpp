/*
 * Holds the table behind every tonegen option, and the setters it points to. Each setter parses
 * its value, sets the component property and warns when the component kept a different number.
 * ReadOptions turns argv into TGivenOption entries by looking each name up in the table. The
 * command calls RequestOf on them before the component exists, and ApplyOptions once it does. The
 * usage text is built once from the same table, between a fixed head and tail.
 */
#include "ToneGenOptions.h"

#include "Diagnostics.h"
#include "OptionValues.h"
#include "OptionWords.h"

#include <iterator>
#include <limits>
#include <string_view>

namespace ToneGenCli {

namespace {

// ---- what the options do ----

void SetFrequency(TToneTarget& T, const std::string& Option, const std::string& Value) {
    // The range 20 to 20000 is only message text. What counts is the number the component returns
    // after its own clamping, compared with Hz as parsed.
    const long Hz = ParseInteger(Option, Value);
    T.Gen.SetFrequency(To16Bit(Hz));
    WarnIfClamped(Option, Value, Hz, T.Gen.Frequency(), 20, 20000);
}

void SetNote(TToneTarget& T, const std::string& Option, const std::string& Name) {
    // Only a zero return is taken as a rejected name.
    if (T.Gen.SetNote(Name) == 0)
        Fail(Option + ": " + Quoted(Name) +
             " is not a note name with a frequency from 20 to 20000 Hz");
}

void SetDuration(TToneTarget& T, const std::string& Option, const std::string& Value) {
    const long Ms = ParseInteger(Option, Value);
    T.Gen.SetDuration(To16Bit(Ms));
    // For example, 40000 ms reaches the property as 32767. Asked 40000 differs from what is read
    // back, so the warning names 40000 as typed.
    WarnIfClamped(Option, Value, Ms, T.Gen.Duration(), 10, 32767);
}

void SetWaveform(TToneTarget& T, const std::string& Option, const std::string& Value) {
    T.Gen.SetWaveform(ParseWaveform(Option, Value));
}

void SetResolution(TToneTarget& T, const std::string& Option, const std::string& Value) {
    // These are exact text matches: "016" or " 16" is rejected, since no number is parsed.
    if (Value == "16")
        T.Gen.SetResolution(tg16Bit);
    else if (Value == "8")
        T.Gen.SetResolution(tg8Bit);
    else
        Fail(Option + ": " + Quoted(Value) + " is not 16 or 8");
}

void SetQuality(TToneTarget& T, const std::string& Option, const std::string& Value) {
    if (Value == "hi")
        T.Gen.SetQuality(tgHiQ);
    else if (Value == "lo")
        T.Gen.SetQuality(tgLoQ);
    else
        Fail(Option + ": " + Quoted(Value) + " is not hi or lo");
}

// The value is ignored. The table gives this option no value name, so ReadOption never collects
// one.
void SetStereo(TToneTarget& T, const std::string&, const std::string&) {
    T.Gen.SetStereo(true);
}

void SetNoMultiplier(TToneTarget& T, const std::string&, const std::string&) {
    T.Gen.SetAMUseMultiplier(false);
}

// A level of the partial table as the user counts it, 1 to 8.
TTGAMLevel ParseLevel(const std::string& Option, const std::string& Text) {
    const long Level = ParseInteger(Option, Text);
    if (Level < 1 || Level > AMLevelCount)
        Fail(Option + ": level " + Text + " is not 1 to 8");
    // The user's 1 to 8 becomes the component's 0 to 7; "3" gives level 2.
    return static_cast<TTGAMLevel>(Level - 1);
}

void SetPartial(TToneTarget& T, const std::string& Name, const std::string& Text) {
    // Option joins the name and the quoted value, so every failure below names the whole value as
    // typed.
    const std::string Option = Name + " " + Quoted(Text);
    const auto Parts = Split(Text, ':');
    // "1:50:2" and "1:50:2:sine:x" fail here, while "1::2:sine" passes and then fails on its empty
    // amplitude.
    if (Parts.size() != 4)
        Fail(Option + ": expected LEVEL:AMPLITUDE:FREQUENCY:WAVEFORM");
    const TTGAMLevel Level = ParseLevel(Option, Parts[0]);
    const long Amplitude = ParseInteger(Option, Parts[1]);
    // Only the 16-bit limit applies here, so 70000 is stored as 32767 with a warning. Scaling
    // partials that add up to more than 100 percent is left to the component.
    const std::int16_t Stored = To16Bit(Amplitude);
    WarnIfClamped(Option + " amplitude", Parts[1], Amplitude, Stored,
                  std::numeric_limits<std::int16_t>::min(),
                  std::numeric_limits<std::int16_t>::max());
    // There is no range check here. Frequencies are checked after all options are read, once
    // --frequency and --no-multiplier are known.
    const float Frequency = ParseReal(Option + " frequency", Option, Parts[2]);
    const TTGWave Waveform = ParseWaveform(Option, Parts[3]);
    // All four fields are read before this call, so the partial changes only when the whole value
    // is good.
    T.Gen.SetAMParameter(Level, Stored, Frequency, Waveform);
}

void SetPartialNote(TToneTarget& T, const std::string& Name, const std::string& Text) {
    const std::string Option = Name + " " + Quoted(Text);
    // Only the first colon splits, so everything after it is the note name; "2:" passes an empty
    // name to the component.
    const auto Colon = Text.find(':');
    if (Colon == std::string::npos)
        Fail(Option + ": expected LEVEL:NAME");
    const TTGAMLevel Level = ParseLevel(Option, Text.substr(0, Colon));
    const std::string Note = Text.substr(Colon + 1);
    // The return is compared exactly with 0.0f; only that value counts as a rejected name.
    if (T.Gen.SetAMNote(Level, Note) == 0.0f)
        Fail(Option + ": " + Quoted(Note) +
             " is not a note name with a frequency from 20 to 20000 Hz");
}

void SetEnvelope(TToneTarget& T, const std::string& Name, const std::string& Text) {
    const std::string Option = Name + " " + Quoted(Text);
    const auto Parts = Split(Text, ',');
    // The fields map in order to attack, hold, decay, sustain and release, so "10,0,20,70,30" sets
    // attack to 10 and release to 30.
    if (Parts.size() != 5)
        Fail(Option + ": expected A,H,D,S,R");
    // Plain functions rather than pointers to members: GCC 12's bounds
    // sanitizer misreads a call through an array of member pointers as an
    // out-of-bounds index and stops the command.
    struct TShare {
        const char* Name;
        void (*Set)(TToneGen&, std::int16_t);
        std::int16_t (*Get)(const TToneGen&);
    };
    static const TShare Shares[] = {
        {"attack", [](TToneGen& G, std::int16_t V) { G.SetAttack(V); },
         [](const TToneGen& G) { return G.Attack(); }},
        {"hold", [](TToneGen& G, std::int16_t V) { G.SetHold(V); },
         [](const TToneGen& G) { return G.Hold(); }},
        {"decay", [](TToneGen& G, std::int16_t V) { G.SetDecay(V); },
         [](const TToneGen& G) { return G.Decay(); }},
        {"sustain", [](TToneGen& G, std::int16_t V) { G.SetSustain(V); },
         [](const TToneGen& G) { return G.Sustain(); }},
        {"release", [](TToneGen& G, std::int16_t V) { G.SetRelease(V); },
         [](const TToneGen& G) { return G.Release(); }},
    };
    for (std::size_t I = 0; I < std::size(Shares); ++I) {
        const long Value = ParseInteger(Option, Parts[I]);
        Shares[I].Set(T.Gen, To16Bit(Value));
        // The warning reads the stored value back through Get and labels it with the bare option
        // name and the field ("--adsr sustain 150 is outside 0 to 100"). Parse failures name
        // Option with the whole value instead.
        WarnIfClamped(Name + " " + Shares[I].Name, Parts[I], Value, Shares[I].Get(T.Gen), 0, 100);
    }
    // Set only after all five fields are read. The command uses it to choose PrepareADSR and
    // PlayADSR over Prepare and Play.
    T.Envelope = true;
}

void SetExport(TToneTarget& T, const std::string& Option, const std::string& Value) {
    // Catches "--export=" and an empty next argument, both of which ReadOption accepts as a value.
    if (Value.empty())
        Fail(Option + " needs a file name");
    T.ExportName = Value;
    // A later --export replaces the name. The file is written by the command after rendering, not
    // here.
    T.Export = true;
}

void SetVolume(TToneTarget& T, const std::string& Name, const std::string& Text) {
    const std::string Option = Name + " " + Quoted(Text);
    const auto Parts = Split(Text, ',');
    // Exactly two fields are needed; "80" and "80,90,100" fail.
    if (Parts.size() != 2)
        Fail(Option + ": expected LEFT,RIGHT");
    const long Left = ParseInteger(Option, Parts[0]);
    // Both numbers are parsed before either volume is set. Whether a play follows is checked by
    // the command, from RequestOf, before any option is applied.
    const long Right = ParseInteger(Option, Parts[1]);
    T.Gen.SetLeftVolume(To16Bit(Left));
    WarnIfClamped(Name + " left", Parts[0], Left, T.Gen.LeftVolume(), 0, 100);
    T.Gen.SetRightVolume(To16Bit(Right));
    WarnIfClamped(Name + " right", Parts[1], Right, T.Gen.RightVolume(), 0, 100);
}

// ---- the table ----

// In the order of the usage text.
const TOptionSpec Options[] = {
    {"--frequency", nullptr, "HZ", "main tone frequency, 20 to 20000 (default 440)",
     TRunEffect::None, SetFrequency},
    {"--note", nullptr, "NAME", "main tone frequency from a note name (see below)",
     TRunEffect::None, SetNote},
    {"--duration", nullptr, "MS", "duration in milliseconds, 10 to 32767 (default 100)",
     TRunEffect::None, SetDuration},
    {"--waveform", nullptr, "NAME", "sine, square, triangle, sawtooth or noise (default sine)",
     TRunEffect::None, SetWaveform},
    {"--resolution", nullptr, "BITS", "16 or 8 bits per sample (default 16)", TRunEffect::None,
     SetResolution},
    {"--quality", nullptr, "Q", "hi (96000 Hz) or lo (44100 Hz) (default hi)", TRunEffect::None,
     SetQuality},
    {"--stereo", nullptr, nullptr, "two channels carrying the same signal (default mono)",
     TRunEffect::None, SetStereo},
    {"--no-multiplier", nullptr, nullptr,
     "read partial frequencies in Hz instead of as multiples\n"
     "of --frequency",
     TRunEffect::None, SetNoMultiplier},
    {"--partial", nullptr, "LEVEL:AMPLITUDE:FREQUENCY:WAVEFORM",
     "set partial tone LEVEL (1 to 8): AMPLITUDE in percent of\n"
     "the output, FREQUENCY a multiple of --frequency (or Hz\n"
     "with --no-multiplier), WAVEFORM as for --waveform;\n"
     "repeatable. Partials above 100 percent together are\n"
     "scaled down; the main tone gets what they leave.",
     TRunEffect::None, SetPartial},
    {"--partial-note", nullptr, "LEVEL:NAME",
     "set the frequency of partial tone LEVEL from a note\n"
     "name; with the multiplier it is stored as a multiple of\n"
     "the frequency set so far",
     TRunEffect::None, SetPartialNote},
    {"--adsr", nullptr, "A,H,D,S,R",
     "shape the tone with an envelope: attack, hold, decay and\n"
     "release as percent of the duration, sustain as a level\n"
     "in percent, each 0 to 100",
     TRunEffect::None, SetEnvelope},
    {"--export", nullptr, "FILE",
     "write the WAV image to FILE (an existing file is\n"
     "replaced only once the new one is complete)",
     TRunEffect::None, SetExport},
    {"--play", nullptr, nullptr, "play the tone through the sound output to its end",
     TRunEffect::Play, nullptr},
    {"--loop", nullptr, nullptr, "play the tone repeatedly until Ctrl+C", TRunEffect::Loop,
     nullptr},
    {"--volume", nullptr, "LEFT,RIGHT",
     "output volume of the play in percent of full, 0 to 100\n"
     "each (default 100,100); needs --play or --loop",
     TRunEffect::Volume, SetVolume},
    {"--help", "-h", nullptr, "show this help and exit", TRunEffect::Help, nullptr},
};

const TOptionSpec* Find(std::string_view Name) {
    // This is a linear search over the table, and the alias lets "-h" find --help. The pointer
    // returned points into the static table, so it stays valid for the TGivenOption that keeps it.
    for (const TOptionSpec& Spec : Options)
        if (Name == Spec.Name || (Spec.Alias != nullptr && Name == Spec.Alias))
            return &Spec;
    return nullptr;
}

// The head ends with a newline and the tail begins with one, so blank lines frame the option list.
const char* const UsageHead = R"(Usage: tonegen [OPTION]...
Render a tone with the tone generator and export it as a WAV file or play
it. Without --export or --play, print the fields of the rendered image's
header. Options take effect in the order given.

)";

const char* const UsageTail = R"(
Note names: a letter A to G with an optional sharp (# or +) or flat (-),
taken in the current octave, which starts at 4 and runs from A up to G#
(A is 440 Hz, C 523 Hz). O and a digit before the letter sets the octave
(O5C); each < or > before it moves the octave down or up (<<A is 110 Hz);
the octave a name ends in is kept for the next name of the same tone. N and
a number gives a note by its number of semitones above the A of octave 0
(N48 is 440 Hz). A name whose frequency is not within 20 to 20000 Hz is bad
input.

While --play or --loop sounds, the output device is at full volume (scaled
by --volume); its volume is put back when the command ends, also on Ctrl+C.

Values outside a range are clamped, with a warning; so is a multiplied
partial frequency outside 20 to 20000 Hz. A partial whose own frequency is
below 1 Hz, above 32767 Hz or (except for noise) above half the sample rate
is silent but keeps its share of the output; a note says so. Bad input exits
with status 2.
)";

// An option and its value stand two blanks in; its help starts in this
// column, on the same line when at least two blanks are left before it and
// on the next line otherwise. help2man takes the layout as it is.
constexpr std::size_t HelpColumn = 21;

std::string MakeUsage() {
    std::string Text = UsageHead;
    for (const TOptionSpec& Spec : Options) {
        // "  --frequency HZ" is 16 characters, at least two short of the column, so its help
        // follows on the same line. The --partial entry is wider, so its help starts on the next
        // line. Aliases are not listed.
        std::string Line = std::string("  ") + Spec.Name;
        if (Spec.ValueName != nullptr)
            Line += std::string(" ") + Spec.ValueName;
        AppendHelpEntry(Text, Line, Spec.Help, HelpColumn);
    }
    return Text + UsageTail;
}

} // namespace

std::vector<TGivenOption> ReadOptions(int argc, char** argv) {
    std::vector<TGivenOption> Given;
    for (int I = 1; I < argc; ++I) {
        const auto [Spec, Value] = ReadOption(argc, argv, I, Find, "tonegen");
        Given.push_back({Spec, Value});
    }
    return Given;
}

TRunRequest RequestOf(const std::vector<TGivenOption>& Given) {
    TRunRequest Request;
    // Flags record presence only, so order and repeats do not matter here, and no component is
    // needed.
    for (const TGivenOption& O : Given) {
        switch (O.Spec->Effect) {
        case TRunEffect::None:
            break;
        case TRunEffect::Help:
            Request.Help = true;
            break;
        case TRunEffect::Play:
            Request.Play = true;
            break;
        case TRunEffect::Loop:
            Request.Loop = true;
            break;
        case TRunEffect::Volume:
            Request.Volume = true;
            break;
        }
    }
    return Request;
}

void ApplyOptions(const std::vector<TGivenOption>& Given, TToneTarget& Target) {
    for (const TGivenOption& O : Given)
        if (O.Spec->Apply != nullptr)
            O.Spec->Apply(Target, O.Spec->Name, O.Value);
}

const std::string& UsageText() {
    // Built on the first call; later calls return the same string.
    static const std::string Text = MakeUsage();
    return Text;
}

} // namespace ToneGenCli
