/*
 * Turns a person-written frequency program into a TFileProgram. ReadProgramFile checks the path
 * and size, reads the raw bytes and hands them to ParseProgram. ParseProgram splits the text into
 * lines, checks each line is UTF-8 and strips comments and blanks. Lines that begin with a letter
 * are key lines; every other line is a step. A TLine reader walks a step from left to right: a
 * frequency, an optional ".." and a second frequency, then a length, and nothing after it. All
 * numbers are kept as whole thousandths (millihertz, milliseconds), which DecimalText writes back
 * the same way, and every fault throws TProgramFileError with the file and line in front.
 */
#include "ProgramFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace {

// A program file is small: 1000 steps of a line each, with comments.
constexpr std::uintmax_t MaxFileBytes = 1 << 20;

// Only space and tab count as blanks, so any other whitespace is taken as part of a word and makes
// the line fail.
bool IsBlank(char C) {
    return C == ' ' || C == '\t';
}
bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}
// ASCII letters only; this test alone decides between a key line and a step line.
bool IsLetter(char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

std::string Lower(std::string_view S) {
    std::string Out(S);
    // The cast through unsigned char keeps UTF-8 bytes, which are negative as char, in the range
    // that tolower accepts.
    for (char& C : Out)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Out;
}

std::string_view Trim(std::string_view S) {
    while (!S.empty() && IsBlank(S.front()))
        S.remove_prefix(1);
    while (!S.empty() && IsBlank(S.back()))
        S.remove_suffix(1);
    return S;
}

// Whether S is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// beyond U+10FFFF); Bad is the offset of the first byte that is not.
bool IsUtf8(std::string_view S, std::size_t& Bad) {
    for (std::size_t I = 0; I < S.size();) {
        const auto B = static_cast<unsigned char>(S[I]);
        int More;
        std::uint32_t Code;
        // The lead byte fixes the sequence length. C0, C1 and F5 to FF never start a sequence, so
        // two-byte forms need no overlong check below.
        if (B < 0x80) {
            ++I;
            continue;
        } else if (B >= 0xC2 && B <= 0xDF) {
            More = 1, Code = B & 0x1F;
        } else if (B >= 0xE0 && B <= 0xEF) {
            More = 2, Code = B & 0x0F;
        } else if (B >= 0xF0 && B <= 0xF4) {
            More = 3, Code = B & 0x07;
        } else {
            Bad = I;
            return false;
        }
        // The sequence needs More bytes after I, so its last byte, at I + More, must lie inside S.
        if (I + More >= S.size()) {
            Bad = I;
            return false;
        }
        for (int K = 1; K <= More; ++K) {
            const auto C = static_cast<unsigned char>(S[I + K]);
            if ((C & 0xC0) != 0x80) {
                Bad = I;
                return false;
            }
            Code = (Code << 6) | (C & 0x3F);
        }
        // These bounds reject overlong and out-of-range forms: E0 80 80 decodes to 0, below 0x800;
        // ED A0 80 gives 0xD800, a surrogate; F4 90 80 80 gives 0x110000.
        if ((More == 2 && (Code < 0x800 || (Code >= 0xD800 && Code <= 0xDFFF))) ||
            (More == 3 && (Code < 0x10000 || Code > 0x10FFFF))) {
            Bad = I;
            return false;
        }
        I += static_cast<std::size_t>(More) + 1;
    }
    return true;
}

// Reads the parts of one line, left to right; each Read... fails with a
// message that says what was expected and what stood there.
class TLine {
public:
    // Text is only viewed, so the caller's line must outlive the reader; Where is the "FILE:LINE:
    // " prefix of every message.
    TLine(std::string_view Text, const std::string& Where) : FText(Text), FWhere(Where) {}

    [[noreturn]] void Fail(const std::string& What) const {
        throw TProgramFileError(FWhere + What);
    }

    void SkipBlanks() {
        while (FAt < FText.size() && IsBlank(FText[FAt]))
            ++FAt;
    }
    bool AtEnd() {
        SkipBlanks();
        return FAt >= FText.size();
    }
    // The word that stands next, for messages.
    std::string Next() {
        SkipBlanks();
        std::size_t End = FAt;
        while (End < FText.size() && !IsBlank(FText[End]))
            ++End;
        std::string Word = "'";
        Word.append(FText.substr(FAt, End - FAt));
        Word += '\'';
        return Word;
    }
    // The text is lowercased before comparing, so Word must be given in lower case; "HZ" and "Hz"
    // both match "hz".
    bool Take(std::string_view Word) {
        SkipBlanks();
        if (Lower(FText.substr(FAt, Word.size())) != Word)
            return false;
        FAt += Word.size();
        return true;
    }

    // A decimal number of at most MaxDecimals decimals, as a whole number of
    // 10^-MaxDecimals; none when no digit stands next.
    std::optional<std::uint64_t> ReadDecimal(int MaxDecimals, const char* What) {
        SkipBlanks();
        const std::size_t Start = FAt;
        std::uint64_t Whole = 0;
        int WholeDigits = 0;
        while (FAt < FText.size() && IsDigit(FText[FAt])) {
            // At most 12 whole digits, so the scaled value stays far inside 64 bits.
            if (++WholeDigits > 12) {
                FAt = Start;
                Fail(std::string(What) + " " + Next() + " is too large");
            }
            Whole = Whole * 10 + static_cast<std::uint64_t>(FText[FAt++] - '0');
        }
        std::uint64_t Fraction = 0;
        int Decimals = 0;
        // A point followed by another point is left unread, and the number ends before it.
        if (FAt < FText.size() && FText[FAt] == '.' &&
            !(FAt + 1 < FText.size() && FText[FAt + 1] == '.')) {
            ++FAt;
            while (FAt < FText.size() && IsDigit(FText[FAt])) {
                if (++Decimals > MaxDecimals) {
                    FAt = Start;
                    Fail(std::string(What) + " " + Next() + " has more than " +
                         std::to_string(MaxDecimals) + " decimals");
                }
                Fraction = Fraction * 10 + static_cast<std::uint64_t>(FText[FAt++] - '0');
            }
            // A point is followed by a digit: "5." is no number.
            if (Decimals == 0) {
                FAt = Start;
                return std::nullopt;
            }
        } else if (WholeDigits == 0) {
            return std::nullopt;
        }
        // Short fractions are padded to MaxDecimals: "727.5" with 3 gives Whole 727 and Fraction
        // 5, padded to 500, so 727 * 1000 + 500 = 727500.
        for (int K = Decimals; K < MaxDecimals; ++K)
            Fraction *= 10;
        std::uint64_t Scale = 1;
        for (int K = 0; K < MaxDecimals; ++K)
            Scale *= 10;
        return Whole * Scale + Fraction;
    }

    // A frequency and its "Hz", in millihertz.
    std::uint32_t ReadFrequency() {
        // The word is taken before reading, so the message shows all that stood there, not only
        // what was left after the number.
        const std::string Seen = Next();
        const auto MilliHz = ReadDecimal(3, "the frequency");
        // A number run into something other than its unit ("1s", "1e3") is
        // not a frequency either.
        if (!MilliHz || (FAt < FText.size() && !IsBlank(FText[FAt]) &&
                         std::tolower(static_cast<unsigned char>(FText[FAt])) != 'h'))
            Fail("expected a frequency in Hz, found " + Seen);
        // "Hz" is a word of its own, or runs into the ".." of a sweep.
        SkipBlanks();
        const std::size_t Unit = FAt;
        // "880 Hzx" fails here, while "880Hz..900Hz" passes because a point may follow the unit
        // directly.
        if (!Take("hz") || (FAt < FText.size() && !IsBlank(FText[FAt]) && FText[FAt] != '.')) {
            FAt = Unit;
            Fail("expected 'Hz' after the frequency, found " + Next());
        }
        // The limits come from ExactTone and are compared in millihertz, after the text has been
        // fully read.
        if (*MilliHz < ExactTone::MinMilliHz || *MilliHz > ExactTone::MaxMilliHz)
            Fail("the frequency " + DecimalText(*MilliHz) + " Hz is not 0.01 to 20000 Hz");
        return static_cast<std::uint32_t>(*MilliHz);
    }

    // A length: M:SS, H:MM:SS or seconds with "s"; in milliseconds.
    std::uint64_t ReadLength() {
        const std::string Seen = Next();
        const char* Expected = "expected a length (M:SS, H:MM:SS or seconds with 's'), found ";
        std::uint64_t Ms = 0;
        if (const auto First = ReadDecimal(3, "the length"); !First) {
            Fail(Expected + Seen);
        } else if (FAt < FText.size() && FText[FAt] == ':') {
            // The parts before the seconds are whole numbers, the seconds
            // may have decimals; every part after the first is two digits
            // below 60.
            if (*First % 1000 != 0)
                Fail(Expected + Seen);
            std::uint64_t Minutes = *First / 1000;
            int Parts = 1;
            std::uint64_t Seconds = 0;
            while (FAt < FText.size() && FText[FAt] == ':') {
                ++FAt;
                const std::size_t PartStart = FAt;
                const auto Part = ReadDecimal(3, "the length");
                // Digits counts from the position after the colon, before ReadDecimal skips
                // blanks. So "3: 00" counts 0 digits and fails, and "3:5" fails with 1 digit.
                const std::size_t Digits =
                    std::min(FText.find_first_not_of("0123456789", PartStart), FText.size()) -
                    PartStart;
                // A part of 60 or more, such as "3:60", fails. The first part has no such bound
                // and is limited only by MaxStepMs.
                if (!Part || Digits != 2 || *Part >= 60000)
                    Fail(Expected + Seen);
                if (++Parts > 3)
                    Fail(Expected + Seen);
                // A part followed by another colon is whole minutes. "1:02:03.5" gives Minutes 62
                // and Seconds 3500, so 62 * 60000 + 3500 = 3723500 ms.
                if (FAt < FText.size() && FText[FAt] == ':') {
                    if (*Part % 1000 != 0)
                        Fail(Expected + Seen);
                    Minutes = Minutes * 60 + *Part / 1000;
                } else {
                    Seconds = *Part;
                }
            }
            Ms = Minutes * 60000 + Seconds;
        } else {
            // Seconds need their unit, with or without a blank before it; "90" alone fails.
            if (!Take("s"))
                Fail(Expected + Seen);
            Ms = *First;
        }
        // A unit run into more text, such as "90sec" or "3:00x", fails.
        if (FAt < FText.size() && !IsBlank(FText[FAt]))
            Fail(Expected + Seen);
        // "0s" fails the lower bound.
        if (Ms < 1 || Ms > MaxStepMs)
            Fail("the length " + Seen + " is not 1 ms to 24 hours");
        return Ms;
    }

private:
    std::string_view FText;
    std::string FWhere;
    std::size_t FAt = 0;
};

std::string BaseName(const std::string& FileName) {
    const std::size_t Slash = FileName.find_last_of("/\\");
    std::string Base = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
    // "dir/Esti.txt" gives "Esti". A dot at the start is kept, so ".hidden" stays whole.
    if (const std::size_t Dot = Base.find_last_of('.'); Dot != std::string::npos && Dot > 0)
        Base.resize(Dot);
    return Base;
}

} // namespace

std::uint64_t TFileProgram::Ms() const {
    std::uint64_t Sum = 0;
    for (const TFileStep& Step : Steps)
        Sum += Step.Ms;
    return Sum;
}

std::uint64_t FramesOfMs(std::uint64_t Ms) {
    // Adding 500 before dividing rounds halves up.
    return (Ms * ExactTone::FrameRate + 500) / 1000;
}

std::string FrequencyText(const ExactTone::TSegment& Segment) {
    std::string Text = DecimalText(Segment.FromMilliHz);
    if (Segment.ToMilliHz != Segment.FromMilliHz)
        Text += " .. " + DecimalText(Segment.ToMilliHz);
    return Text;
}

std::string DecimalText(std::uint64_t Thousandths) {
    std::string Text = std::to_string(Thousandths / 1000);
    if (const std::uint64_t Fraction = Thousandths % 1000; Fraction != 0) {
        // Adding 1000 and dropping the first digit gives three digits with leading zeros. A
        // fraction of 10 becomes "010", and stripping trailing zeros makes "01", so 10 is written
        // "0.01".
        std::string Decimals = std::to_string(1000 + Fraction).substr(1);
        while (Decimals.back() == '0')
            Decimals.pop_back();
        Text += "." + Decimals;
    }
    return Text;
}

TFileProgram ParseProgram(std::string_view Text, const std::string& FileName) {
    // A byte order mark is dropped only at the very start of the text.
    if (Text.substr(0, 3) == "\xEF\xBB\xBF")
        Text.remove_prefix(3);
    TFileProgram Program;
    int NameLine = 0, WaveformLine = 0;
    int LineNumber = 0;
    while (!Text.empty()) {
        ++LineNumber;
        const std::size_t End = Text.find('\n');
        std::string_view Line = Text.substr(0, End);
        // A last line without a newline is consumed whole, and a final newline adds no empty line.
        Text.remove_prefix(End == std::string_view::npos ? Text.size() : End + 1);
        if (!Line.empty() && Line.back() == '\r')
            Line.remove_suffix(1);
        // Line numbers count every physical line, blank and comment lines included, so messages
        // match an editor's numbering.
        const std::string Where = FileName + ":" + std::to_string(LineNumber) + ": ";
        // Checked before the comment is cut, so bad bytes inside a comment also fail.
        if (std::size_t Bad = 0; !IsUtf8(Line, Bad))
            throw TProgramFileError(Where + "not UTF-8 text (byte " + std::to_string(Bad + 1) +
                                    " of the line)");
        // '#' cannot be escaped: everything after it is a comment, even inside a name.
        if (const std::size_t Hash = Line.find('#'); Hash != std::string_view::npos)
            Line = Line.substr(0, Hash);
        Line = Trim(Line);
        if (Line.empty())
            continue;
        TLine Reader(Line, Where);

        if (IsLetter(Line.front())) {
            // Only the first colon splits the line, so "name: a:b" gives the value "a:b".
            const std::size_t Colon = Line.find(':');
            if (Colon == std::string_view::npos)
                Reader.Fail("expected 'key: value' or a step, found " + Reader.Next());
            const std::string Key = Lower(Trim(Line.substr(0, Colon)));
            const std::string_view Value = Trim(Line.substr(Colon + 1));
            // The line is recorded before the empty test, so a later duplicate is still reported
            // against the first line.
            auto Once = [&](int& Seen, const char* Name) {
                if (Seen != 0)
                    Reader.Fail(std::string("a second ") + Name + " line (the first is line " +
                                std::to_string(Seen) + ")");
                Seen = LineNumber;
                if (Value.empty())
                    Reader.Fail(std::string("the ") + Name + " is empty");
            };
            if (Key == "name") {
                Once(NameLine, "name");
                Program.Name = std::string(Value);
            } else if (Key == "waveform") {
                Once(WaveformLine, "waveform");
                // The waveform is compared in lower case ("Sine" passes), while the name keeps its
                // case as written.
                const std::string Wave = Lower(Value);
                if (Wave == "square")
                    Program.Waveform = ExactTone::TWaveform::Square;
                else if (Wave == "sine")
                    Program.Waveform = ExactTone::TWaveform::Sine;
                else
                    Reader.Fail("the waveform '" + std::string(Value) + "' is not square or sine");
            } else {
                Reader.Fail("unknown key '" + Key + "' (name or waveform)");
            }
            continue;
        }

        // Checked before parsing, so the 1001st step fails on its own line.
        if (Program.Steps.size() == MaxProgramSteps)
            Reader.Fail("more than " + std::to_string(MaxProgramSteps) + " steps");
        TFileStep Step{};
        Step.Line = LineNumber;
        Step.Segment.FromMilliHz = Reader.ReadFrequency();
        Step.Segment.ToMilliHz =
            Reader.Take("..") ? Reader.ReadFrequency() : Step.Segment.FromMilliHz;
        Step.Ms = Reader.ReadLength();
        // Words after the length, such as a second length, fail the step.
        if (!Reader.AtEnd())
            Reader.Fail("unexpected " + Reader.Next() + " after the length");
        // 1 ms is 44.1 frames: never none.
        Step.Segment.Frames = FramesOfMs(Step.Ms);
        Program.Steps.push_back(Step);
    }
    if (Program.Steps.empty())
        throw TProgramFileError(FileName + ": no steps: a program needs at least one line "
                                           "such as '880 Hz 3:00'");
    if (NameLine == 0)
        Program.Name = BaseName(FileName);
    return Program;
}

std::filesystem::path PathOfUtf8(const std::string& FileName) {
    // The bytes are reinterpreted as char8_t, so the path takes them as UTF-8 whatever the locale.
    return std::u8string(reinterpret_cast<const char8_t*>(FileName.data()), FileName.size());
}

TFileProgram ReadProgramFile(const std::string& FileName) {
    const std::filesystem::path Path = PathOfUtf8(FileName);
    std::error_code Error;
    // The error_code forms turn a missing or inaccessible file into the system's own message
    // instead of an exception from the library.
    const auto Status = std::filesystem::status(Path, Error);
    if (Error)
        throw TProgramFileError(FileName + ": " + Error.message());
    if (std::filesystem::is_directory(Status))
        throw TProgramFileError(FileName + ": a folder, not a program file");
    if (!std::filesystem::is_regular_file(Status))
        throw TProgramFileError(FileName + ": not a regular file");
    const std::uintmax_t Size = std::filesystem::file_size(Path, Error);
    if (Error)
        throw TProgramFileError(FileName + ": " + Error.message());
    // The size is checked before the buffer is allocated.
    if (Size > MaxFileBytes)
        throw TProgramFileError(FileName + ": too large for a program file (over 1 MiB)");
    // Binary mode keeps CR bytes, which ParseProgram drops by itself.
    std::ifstream In(Path, std::ios::binary);
    std::string Text(static_cast<std::size_t>(Size), '\0');
    // A read that gets fewer than Size bytes also fails.
    if (!In || !In.read(Text.data(), static_cast<std::streamsize>(Size)))
        throw TProgramFileError(FileName + ": cannot be read");
    return ParseProgram(Text, FileName);
}
