// The stored form's text (FormStream.h) as a tree of objects and their
// properties, before anything is created or assigned, and the error of a line
// of it. Used by the form reader only.
#pragma once

#include "StoredValue.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace FormText {

// Deeper nesting is refused; it also bounds the recursion of the reader.
inline constexpr std::size_t MaxNesting = 32;

struct TNodeProperty {
    std::string Name;
    TStoredValue Value;
    std::size_t Line = 0;
};

struct TNodeObject {
    std::string Name;
    std::string ClassName;
    std::size_t Line = 0;
    std::vector<TNodeProperty> Properties;
    std::vector<std::unique_ptr<TNodeObject>> Children;
};

// Throws EReadError("Line <Line>: <Message>").
[[noreturn]] void Fail(std::size_t Line, const std::string& Message);

// The whole text into a tree of objects, or EReadError; nothing of the form
// is touched yet.
std::unique_ptr<TNodeObject> Parse(const std::string& Text);

} // namespace FormText
