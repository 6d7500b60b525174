/*
 * Turns the scanner's tokens into a tree of objects without recursion. Parse keeps a stack of the
 * objects still open, adds each property or nested heading to the innermost one, and pops it at
 * 'end'. Every token is fetched through Advance, which also remembers the line the previous token
 * ended on. StartOfLine and SameLine compare against that line, so each heading, property or 'end'
 * starts its own line and keeps its parts on it. Any error is thrown through Fail as EReadError
 * with a line prefix, before the reader creates anything.
 */
#include "FormText.h"
#include "FormTextScanner.h"
#include "MemoryStream.h"

#include <utility>

namespace FormText {

namespace {

std::string LineText(std::size_t Line) {
    return "Line " + std::to_string(Line) + ": ";
}

class TParser {
public:
    // Reads the first token, so FToken is always the current token not yet consumed.
    explicit TParser(const std::string& Text) : FScanner(Text) { Advance(); }

    std::unique_ptr<TNodeObject> Parse() {
        if (!IsKeyword("object"))
            Fail(FToken.Line, "'object' expected");
        auto Root = Heading();
        // The stack holds raw pointers to objects owned by Root and its Children vectors. Growing
        // a Children vector moves the unique_ptrs but not the objects, so the pointers stay valid.
        std::vector<TNodeObject*> Open{Root.get()};
        while (!Open.empty()) {
            TNodeObject& Top = *Open.back();
            // Running out of tokens with an object still open is reported at the line of the last
            // token read.
            if (FToken.Kind == TTokenKind::End)
                Fail(FLastLine, "'end' expected for object " + Top.Name);
            StartOfLine();
            if (IsKeyword("end")) {
                Advance();
                Open.pop_back();
            } else if (IsKeyword("object")) {
                // The root counts as one level: with 32 objects open, the 33rd heading is refused.
                if (Open.size() >= MaxNesting)
                    Fail(FToken.Line, "Objects nested too deeply");
                Top.Children.push_back(Heading());
                Open.push_back(Top.Children.back().get());
            } else if (FToken.Kind == TTokenKind::Ident) {
                // Once an object has a child, any later property of that object fails.
                if (!Top.Children.empty())
                    Fail(FToken.Line, "Property " + FToken.Text + " after the nested objects");
                Top.Properties.push_back(Property());
            } else {
                Fail(FToken.Line, "Property name, 'object' or 'end' expected");
            }
        }
        // The root's 'end' empties the stack; only blanks may follow it.
        if (FToken.Kind != TTokenKind::End)
            Fail(FToken.Line, "Text after the final 'end'");
        return Root;
    }

private:
    void Advance() {
        // FToken starts with EndLine 0, so FLastLine is 0 until the first token is consumed;
        // StartOfLine relies on this to accept the first heading.
        FLastLine = FToken.EndLine;
        FToken = FScanner.Next();
    }

    bool IsKeyword(const char* Word) const {
        return FToken.Kind == TTokenKind::Ident && FToken.Text == Word;
    }

    // Every heading, property and 'end' begins a line of its own.
    void StartOfLine() const {
        if (FLastLine != 0 && FToken.Line == FLastLine)
            Fail(FToken.Line, "Line end expected");
    }

    // A token of the same line as the one before it.
    void SameLine(const char* What) const {
        // Reported at the previous token's line: 'Left =' followed by a line break fails with
        // 'Property value expected' on the line of 'Left'.
        if (FToken.Kind == TTokenKind::End || FToken.Line != FLastLine)
            Fail(FLastLine, std::string(What) + " expected");
    }

    std::string Identifier(const char* What) {
        SameLine(What);
        if (FToken.Kind != TTokenKind::Ident)
            Fail(FToken.Line, std::string(What) + " expected");
        std::string Text = FToken.Text;
        Advance();
        return Text;
    }

    void Symbol(char Text) {
        SameLine(Text == ':' ? "':'" : "'='");
        // A Symbol token always has one character, so Text[0] exists.
        if (FToken.Kind != TTokenKind::Symbol || FToken.Text[0] != Text)
            Fail(FToken.Line, Text == ':' ? "':' expected" : "'=' expected");
        Advance();
    }

    std::unique_ptr<TNodeObject> Heading() {
        auto Node = std::make_unique<TNodeObject>();
        Node->Line = FToken.Line;
        Advance(); // 'object'
        Node->Name = Identifier("Component name");
        Symbol(':');
        Node->ClassName = Identifier("Class name");
        return Node;
    }

    TNodeProperty Property() {
        TNodeProperty P;
        P.Line = FToken.Line;
        P.Name = FToken.Text;
        Advance();
        Symbol('=');
        SameLine("Property value");
        TStoredValue& V = P.Value;
        // A Symbol or End token here falls to the default case. Float and identifier values stay
        // as their text.
        switch (FToken.Kind) {
        case TTokenKind::Integer:
            V.Kind = TStoredValue::vkInteger;
            V.Integer = FToken.Integer;
            break;
        case TTokenKind::Float:
            V.Kind = TStoredValue::vkFloat;
            // Moving out of FToken is harmless, since Advance replaces it right after.
            V.Text = std::move(FToken.Text);
            break;
        case TTokenKind::Ident:
            V.Kind = TStoredValue::vkIdent;
            V.Text = std::move(FToken.Text);
            break;
        case TTokenKind::String:
            V.Kind = TStoredValue::vkString;
            V.Text = std::move(FToken.Text);
            break;
        case TTokenKind::Binary:
            V.Kind = TStoredValue::vkBinary;
            V.Bytes = std::move(FToken.Bytes);
            break;
        default:
            Fail(FToken.Line, "Property value expected");
        }
        Advance();
        return P;
    }

    TScanner FScanner;
    TToken FToken;
    std::size_t FLastLine = 0;
};

} // namespace

void Fail(std::size_t Line, const std::string& Message) {
    throw EReadError(LineText(Line) + Message);
}

std::unique_ptr<TNodeObject> Parse(const std::string& Text) {
    return TParser(Text).Parse();
}

} // namespace FormText
