// Reading a stored form into components: the text is parsed whole first
// (FormText.h), then the objects are created and their values assigned.
#include "FormStream.h"
#include "FormText.h"

#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

using FormText::Fail;
using FormText::TNodeObject;
using FormText::TNodeProperty;

// Hands a defined property's reader the one stored value.
class TValueReader : public TReader {
public:
    // Keeps a reference to the stored value, so the parsed tree must outlive the reader;
    // ReadComponentText keeps it alive for the whole read.
    explicit TValueReader(const TStoredValue& Value) : FValue(Value) {}

    // A defined property gets exactly one value, and a second call throws EReadError. The kind and
    // the 32-bit range are checked on the first call, so 3000000000, which the stored 64-bit
    // integer holds, is reported through OutOfRange.
    std::int32_t ReadInteger() override {
        if (FRead)
            throw EReadError("Stream read error");
        FRead = true;
        if (FValue.Kind != TStoredValue::vkInteger)
            FormStreamDetail::WrongKind({}, FValue);
        if (FValue.Integer < std::numeric_limits<std::int32_t>::min() ||
            FValue.Integer > std::numeric_limits<std::int32_t>::max())
            FormStreamDetail::OutOfRange({}, FValue);
        return static_cast<std::int32_t>(FValue.Integer);
    }

private:
    const TStoredValue& FValue;
    bool FRead = false;
};

// Finds the reader of one defined property; the reader is called after
// DefineProperties has returned.
class TReadingFiler : public TFiler {
public:
    // FName refers to the stored property's name, which outlives the filer within one
    // AssignProperty call.
    explicit TReadingFiler(const std::string& Name) : FName(Name) {}

    void DefineProperty(const std::string& Name, std::function<void(TReader&)> ReadData,
                        std::function<void(TWriter&)>, bool) override {
        // Only the first definition with the matching name counts; later ones of either kind are
        // ignored.
        if (!FFound && Name == FName) {
            FFound = true;
            FRead = std::move(ReadData);
        }
    }

    void DefineBinaryProperty(const std::string& Name, std::function<void(TMemoryStream&)> ReadData,
                              std::function<void(TMemoryStream&)>, bool) override {
        if (!FFound && Name == FName) {
            FFound = true;
            FReadBinary = std::move(ReadData);
        }
    }

    bool Found() const { return FFound; }

    // Runs after DefineProperties has returned. If the matching definition came with an empty
    // reader function, the stored value is dropped without an error.
    void Read(const TStoredValue& Value) const {
        if (FRead) {
            TValueReader Reader(Value);
            FRead(Reader);
        } else if (FReadBinary) {
            // A binary property accepts only a brace value; any other stored kind goes to
            // WrongKind before the reader is called.
            if (Value.Kind != TStoredValue::vkBinary)
                FormStreamDetail::WrongKind({}, Value);
            TMemoryStream Stream(Value.Bytes);
            FReadBinary(Stream);
        }
    }

private:
    const std::string& FName;
    bool FFound = false;
    std::function<void(TReader&)> FRead;
    std::function<void(TMemoryStream&)> FReadBinary;
};

class TFormReader {
public:
    explicit TFormReader(TComponent& Root) : FRoot(Root) {}

    void Read(const TNodeObject& Tree) {
        // The class is checked before anything is touched, so a mismatched stream leaves Root and
        // its name unchanged.
        if (Tree.ClassName != FRoot.ClassName())
            Fail(Tree.Line, "Stream holds a " + Tree.ClassName + ", not a " + FRoot.ClassName());
        try {
            FRoot.SetName(Tree.Name);
            FRoot.SetLoading(true);
            Assign(Tree, FRoot);
        } catch (...) {
            // Loading is ended first, so every component, Root included, leaves the loading state.
            // Anything thrown, not only EReadError, is rethrown after the cleanup.
            EndLoading();
            // The last created first: a child goes before its owner.
            while (!FCreated.empty()) {
                TComponent* C = FCreated.back();
                FCreated.pop_back();
                delete C;
            }
            throw;
        }
        EndLoading();
    }

private:
    void EndLoading() {
        FRoot.SetLoading(false);
        for (TComponent* C : FCreated)
            C->SetLoading(false);
    }

    // Recursion bounded by the parser's nesting limit.
    void Assign(const TNodeObject& Node, TComponent& Component) {
        // Properties are assigned before children are created, matching the parser's rule that
        // properties come first; each child is created, then filled recursively.
        for (const TNodeProperty& P : Node.Properties)
            AssignProperty(P, Component);
        for (const auto& Child : Node.Children)
            Assign(*Child, Create(*Child, Component));
    }

    TComponent& Create(const TNodeObject& Node, TComponent& Owner) {
        const std::optional<TComponentFactory> Factory = FindComponentClass(Node.ClassName);
        // An unregistered class and a registered but empty factory are both reported as not found.
        if (!Factory || !*Factory)
            Fail(Node.Line, "Class " + Node.ClassName + " not found");
        // Names must be unique among the owner's components; the check runs before the factory, so
        // no component is made for a duplicate.
        if (Owner.FindComponent(Node.Name) != nullptr)
            Fail(Node.Line,
                 "A component named " + Node.Name + " already exists in " + Owner.Name());
        TComponent* C = nullptr;
        try {
            C = (*Factory)(&Owner);
        } catch (const std::exception& E) {
            Fail(Node.Line, "Error creating " + Node.Name + ": " + E.what());
        }
        if (C == nullptr)
            Fail(Node.Line, "Error creating " + Node.Name + ": no component made");
        // A component given another owner, or none, is not in FCreated yet, so it is deleted here
        // before failing.
        if (C->Owner() != &Owner) {
            delete C;
            Fail(Node.Line, "Error creating " + Node.Name + ": not owned by " + Owner.Name());
        }
        // Recorded before SetName, so a throwing setter still leaves the component for Read's
        // cleanup to free.
        FCreated.push_back(C);
        C->SetName(Node.Name);
        C->SetLoading(true);
        return *C;
    }

    void AssignProperty(const TNodeProperty& P, TComponent& Component) {
        try {
            // Published properties come first; a defined property of the same name is then never
            // consulted.
            if (const TPublishedProperty* Published = Component.Published().Find(P.Name)) {
                Published->Set(Component, P.Value);
                return;
            }
            TReadingFiler Filer(P.Name);
            Component.DefineProperties(Filer);
            if (Filer.Found()) {
                Filer.Read(P.Value);
                return;
            }
        } catch (const std::exception& E) {
            Fail(P.Line, "Error reading " + Component.Name() + "." + P.Name + ": " + E.what());
        }
        // Outside the try, so the not-found error is not rewrapped.
        Fail(P.Line, "Property " + P.Name + " does not exist");
    }

    TComponent& FRoot;
    std::vector<TComponent*> FCreated; // in creation order
};

} // namespace

void ReadComponentText(const std::string& Text, TComponent& Root) {
    // The whole text is parsed before Read touches Root, and the tree lives until Read returns,
    // which the value readers' references need.
    const std::unique_ptr<TNodeObject> Tree = FormText::Parse(Text);
    TFormReader(Root).Read(*Tree);
}
