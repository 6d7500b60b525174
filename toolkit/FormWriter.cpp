// Writing a component and what it owns as a stored form.
#include "FormStream.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// Collects the one value a defined property's writer writes.
class TValueWriter : public TWriter {
public:
    void WriteInteger(std::int32_t Value) override {
        if (FValue)
            throw std::logic_error("A defined property writes one value");
        TStoredValue V;
        V.Kind = TStoredValue::vkInteger;
        V.Integer = Value;
        FValue = std::move(V);
    }
    std::optional<TStoredValue> FValue;
};

class TTextWriter;

class TWritingFiler : public TFiler {
public:
    explicit TWritingFiler(TTextWriter& Writer) : FWriter(Writer) {}
    void DefineProperty(const std::string& Name, std::function<void(TReader&)>,
                        std::function<void(TWriter&)> WriteData, bool HasData) override;
    void DefineBinaryProperty(const std::string& Name, std::function<void(TMemoryStream&)>,
                              std::function<void(TMemoryStream&)> WriteData, bool HasData) override;

private:
    TTextWriter& FWriter;
};

class TTextWriter {
public:
    void WriteObject(const TComponent& C) {
        Indent();
        FText += "object " + C.Name() + ": " + C.ClassName() + "\n";
        ++FLevel;
        for (const TPublishedProperty& P : C.Published().Items())
            if (P.Get && (!P.IsStored || P.IsStored(C)))
                WriteProperty(P.Name, P.Get(C));
        // DefineProperties is not const: the same override serves the
        // reader, which assigns through it. Writing changes nothing.
        // FIXME: the cast trusts every override to change nothing while it
        // only defines; a component that did would be changed by saving it.
        TWritingFiler Filer(*this);
        const_cast<TComponent&>(C).DefineProperties(Filer);
        for (int K = 0; K < C.ComponentCount(); ++K) {
            const TComponent* Child = C.Components(K);
            if (FindComponentClass(Child->ClassName()))
                WriteObject(*Child);
        }
        --FLevel;
        Indent();
        FText += "end\n";
    }

    void WriteProperty(const std::string& Name, const TStoredValue& Value) {
        Indent();
        FText += Name + " = ";
        switch (Value.Kind) {
        case TStoredValue::vkInteger:
            FText += std::to_string(Value.Integer);
            break;
        case TStoredValue::vkFloat:
        case TStoredValue::vkIdent:
            FText += Value.Text;
            break;
        case TStoredValue::vkString:
            WriteString(Value.Text);
            break;
        case TStoredValue::vkBinary:
            WriteBinary(Value.Bytes);
            break;
        }
        FText += "\n";
    }

    std::string Text() && { return std::move(FText); }

private:
    void Indent() { FText.append(2 * FLevel, ' '); }

    // Control characters as codes (#10), so that a string stays on its line.
    void WriteString(const std::string& S) {
        if (S.empty()) {
            FText += "''";
            return;
        }
        bool Quoted = false;
        for (const char C : S) {
            const auto U = static_cast<unsigned char>(C);
            if (U < 0x20 || U == 0x7F) {
                if (Quoted)
                    FText += '\'';
                Quoted = false;
                FText += '#';
                FText += std::to_string(U);
                continue;
            }
            if (!Quoted)
                FText += '\'';
            Quoted = true;
            FText += C;
            if (C == '\'')
                FText += '\'';
        }
        if (Quoted)
            FText += '\'';
    }

    // 32 bytes a line, one level deeper than the property, the brace right
    // after the last digits.
    void WriteBinary(const std::vector<std::uint8_t>& Bytes) {
        static const char Digits[] = "0123456789ABCDEF";
        FText += "{";
        for (std::size_t K = 0; K < Bytes.size(); ++K) {
            if (K % 32 == 0) {
                FText += "\n";
                FText.append(2 * (FLevel + 1), ' ');
            }
            FText += Digits[Bytes[K] >> 4];
            FText += Digits[Bytes[K] & 0xF];
        }
        FText += "}";
    }

    std::string FText;
    std::size_t FLevel = 0;
};

void TWritingFiler::DefineProperty(const std::string& Name, std::function<void(TReader&)>,
                                   std::function<void(TWriter&)> WriteData, bool HasData) {
    if (!HasData || !WriteData)
        return;
    TValueWriter W;
    WriteData(W);
    // A writer that writes nothing stores nothing.
    if (W.FValue)
        FWriter.WriteProperty(Name, *W.FValue);
}

void TWritingFiler::DefineBinaryProperty(const std::string& Name,
                                         std::function<void(TMemoryStream&)>,
                                         std::function<void(TMemoryStream&)> WriteData,
                                         bool HasData) {
    if (!HasData || !WriteData)
        return;
    TMemoryStream Stream;
    WriteData(Stream);
    TStoredValue V;
    V.Kind = TStoredValue::vkBinary;
    V.Bytes = Stream.Bytes();
    FWriter.WriteProperty(Name, V);
}

} // namespace

std::string WriteComponentText(const TComponent& Root) {
    TTextWriter Writer;
    Writer.WriteObject(Root);
    return std::move(Writer).Text();
}
