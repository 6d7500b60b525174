// The tokens of the stored form's text (FormStream.h), one at a time, with
// the line each starts and ends on. Used by the parser only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace FormText {

enum class TTokenKind { Ident, Integer, Float, String, Binary, Symbol, End };

struct TToken {
    TTokenKind Kind = TTokenKind::End;
    std::string Text; // Ident, Float, String (the decoded bytes), Symbol
    std::int64_t Integer = 0;
    std::vector<std::uint8_t> Bytes;
    std::size_t Line = 0;    // where the token starts
    std::size_t EndLine = 0; // where it ends (a binary value may span lines)
};

class TScanner {
public:
    explicit TScanner(const std::string& Text) : FText(Text) {}

    TToken Next();

private:
    static std::string CharText(char C);
    void SkipBlanks();
    void ScanIdent(TToken& T);
    void ScanNumber(TToken& T);
    // Quoted runs ('it''s') and character codes (#13) in any sequence,
    // without blanks between them, make one string.
    void ScanString(TToken& T);

    // Pairs of hexadecimal digits up to the closing brace; blanks and line
    // ends between them are allowed.
    void ScanBinary(TToken& T);

    const std::string& FText;
    std::size_t FPos = 0;
    std::size_t FLine = 1;
};

} // namespace FormText
