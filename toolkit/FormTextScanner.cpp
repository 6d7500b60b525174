/*
 * Splits the stored text into tokens on demand. Next skips blanks and line ends, picks a scan
 * routine by the first character, and records the lines the token starts and ends on. FText is a
 * reference, so the text must outlive the scanner. FPos and FLine advance together as characters
 * are consumed. A malformed token stops the scan at once through Fail with the current line.
 */
#include "FormTextScanner.h"

#include "FormText.h"

#include <charconv>
#include <system_error>

namespace FormText {

namespace {

bool IsIdentStart(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}
bool IsIdentChar(char C) {
    return IsIdentStart(C) || (C >= '0' && C <= '9');
}
bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

int HexDigit(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

} // namespace

TToken TScanner::Next() {
    SkipBlanks();
    TToken T;
    T.Line = FLine;
    // At the end of the text an End token is returned, and again on every later call.
    if (FPos >= FText.size()) {
        T.Kind = TTokenKind::End;
    } else {
        const char C = FText[FPos];
        if (IsIdentStart(C))
            ScanIdent(T);
        else if (IsDigit(C) || (C == '-' && FPos + 1 < FText.size() &&
                                (IsDigit(FText[FPos + 1]) || FText[FPos + 1] == 'I')))
            ScanNumber(T);
        else if (C == '\'' || C == '#')
            ScanString(T);
        else if (C == '{')
            ScanBinary(T);
        else if (C == ':' || C == '=') {
            T.Kind = TTokenKind::Symbol;
            T.Text = std::string(1, C);
            ++FPos;
        } else
            Fail(FLine, "Invalid character " + CharText(C));
    }
    T.EndLine = FLine;
    return T;
}

// Printable ASCII is shown quoted and anything else as a decimal code, so an error message never
// carries a raw control byte; a tab gives #9.
std::string TScanner::CharText(char C) {
    const auto U = static_cast<unsigned char>(C);
    std::string Text;
    if (U >= 0x20 && U < 0x7F) {
        Text += '\'';
        Text += C;
        Text += '\'';
    } else {
        Text += '#';
        Text += std::to_string(U);
    }
    return Text;
}

void TScanner::SkipBlanks() {
    while (FPos < FText.size()) {
        const char C = FText[FPos];
        // A carriage return is skipped like a blank, so a Windows line end counts once, through
        // its line feed.
        if (C == '\n')
            ++FLine;
        else if (C != ' ' && C != '\t' && C != '\r')
            return;
        ++FPos;
    }
}

void TScanner::ScanIdent(TToken& T) {
    const std::size_t Start = FPos;
    while (FPos < FText.size() && IsIdentChar(FText[FPos]))
        ++FPos;
    T.Kind = TTokenKind::Ident;
    T.Text = FText.substr(Start, FPos - Start);
}

void TScanner::ScanNumber(TToken& T) {
    const std::size_t Start = FPos;
    if (FText[FPos] == '-')
        ++FPos;
    // Reached only after a minus sign, and 'Inf' must end there, so '-Infinity' fails below as an
    // invalid number.
    if (FText.compare(FPos, 3, "Inf") == 0 &&
        (FPos + 3 >= FText.size() || !IsIdentChar(FText[FPos + 3]))) {
        FPos += 3;
        T.Kind = TTokenKind::Float;
        T.Text = "-Inf";
        return;
    }
    bool IsFloat = false;
    auto Digits = [this] {
        const std::size_t From = FPos;
        while (FPos < FText.size() && IsDigit(FText[FPos]))
            ++FPos;
        return FPos > From;
    };
    // Each part needs at least one digit, so '1.' and '1e' fail.
    if (!Digits())
        Fail(FLine, "Invalid number");
    if (FPos < FText.size() && FText[FPos] == '.') {
        ++FPos;
        IsFloat = true;
        if (!Digits())
            Fail(FLine, "Invalid number");
    }
    if (FPos < FText.size() && (FText[FPos] == 'E' || FText[FPos] == 'e')) {
        ++FPos;
        IsFloat = true;
        if (FPos < FText.size() && (FText[FPos] == '+' || FText[FPos] == '-'))
            ++FPos;
        if (!Digits())
            Fail(FLine, "Invalid number");
    }
    // A number must end cleanly, so '12px' and '1.2.3' fail rather than splitting into two tokens.
    if (FPos < FText.size() && (IsIdentChar(FText[FPos]) || FText[FPos] == '.'))
        Fail(FLine, "Invalid number");
    const std::string Text = FText.substr(Start, FPos - Start);
    // Float text is kept as written; only integers are converted here.
    if (IsFloat) {
        T.Kind = TTokenKind::Float;
        T.Text = Text;
        return;
    }
    T.Kind = TTokenKind::Integer;
    // from_chars into int64 takes the sign itself and reports overflow: -9223372036854775808 fits,
    // 9223372036854775808 fails.
    const auto R = std::from_chars(Text.data(), Text.data() + Text.size(), T.Integer);
    if (R.ec != std::errc() || R.ptr != Text.data() + Text.size())
        Fail(FLine, "Integer value out of range");
}

void TScanner::ScanString(TToken& T) {
    T.Kind = TTokenKind::String;
    // Runs and codes are joined until any other character, a blank included, ends the string:
    // 'a'#10'b' gives a, a line feed, then b.
    while (FPos < FText.size()) {
        const char C = FText[FPos];
        if (C == '\'') {
            ++FPos;
            for (;;) {
                // A quoted run may not cross a line end; a carriage return also ends it with an
                // error.
                if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r')
                    Fail(FLine, "Unterminated string");
                if (FText[FPos] == '\'') {
                    // A doubled quote adds one quote and stays inside the run.
                    if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
                        T.Text += '\'';
                        FPos += 2;
                        continue;
                    }
                    ++FPos;
                    break;
                }
                T.Text += FText[FPos++];
            }
        } else if (C == '#') {
            ++FPos;
            unsigned Code = 0;
            std::size_t Count = 0;
            while (FPos < FText.size() && IsDigit(FText[FPos])) {
                Code = Code * 10 + static_cast<unsigned>(FText[FPos] - '0');
                ++FPos;
                // At most three digits with a value up to 255: #255 is accepted, #256 fails on its
                // third digit and #0010 on its fourth.
                if (++Count > 3 || Code > 255)
                    Fail(FLine, "Invalid character code in string");
            }
            if (Count == 0)
                Fail(FLine, "Invalid character code in string");
            // The code is stored as a raw byte, so the token's text holds decoded bytes, not the
            // #code form.
            T.Text += static_cast<char>(Code);
        } else {
            break;
        }
    }
}

void TScanner::ScanBinary(TToken& T) {
    T.Kind = TTokenKind::Binary;
    // The opening line is kept for the unterminated error, since FLine moves with each line end
    // inside the braces.
    const std::size_t StartLine = FLine;
    ++FPos;
    // High holds a pending first digit, or -1 when none. It survives blanks and line ends, so '0
    // A' yields the one byte 0x0A.
    int High = -1;
    for (;;) {
        if (FPos >= FText.size())
            Fail(StartLine, "Unterminated binary value");
        const char C = FText[FPos++];
        if (C == '}')
            break;
        if (C == '\n') {
            ++FLine;
            continue;
        }
        if (C == ' ' || C == '\t' || C == '\r')
            continue;
        const int D = HexDigit(C);
        if (D < 0)
            Fail(FLine, "Invalid binary value: " + CharText(C) + " is not a hexadecimal digit");
        if (High < 0) {
            High = D;
        } else {
            T.Bytes.push_back(static_cast<std::uint8_t>(High << 4 | D));
            High = -1;
        }
    }
    // An empty value {} is valid and yields no bytes; a leftover single digit fails here.
    if (High >= 0)
        Fail(FLine, "Invalid binary value: odd number of hexadecimal digits");
}

} // namespace FormText
