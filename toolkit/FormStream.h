// Form streams of the component model: the text form in which a form and the
// components it owns are stored, written and read back. What they are made
// of has a header each, all included here for the callers:
//
// - MemoryStream.h: a memory stream, for binary properties, and EReadError;
// - StoredValue.h: a value as the stream holds it;
// - PublishedProperties.h: the published properties of a class, with their
//   declared defaults and stored rules;
// - Filer.h: binary and other defined properties
//   (TComponent::DefineProperties);
// - ClassRegistry.h: the classes a stream can create, by name.
//
// The text is scanned and parsed in FormTextScanner.cpp and FormTextParser.cpp,
// read into components in FormReader.cpp and written in FormWriter.cpp.
//
// The stored form is text, one property per line, so that a form kept in the
// repository can be reviewed and diffed:
//
//   object Form1: TForm1
//     object ToneGen1: TToneGen
//       Duration = 30000
//       Loop = True
//       AMFrequency = 0.5
//       Left = 64
//       Top = 16
//       AMArrayData = {
//         0700000000000000010000000000003F00000000}
//     end
//   end
//
// Values: integers (decimal, optional minus sign, within 64 bits),
// floating-point numbers (shortest decimal that reads back to the same bits;
// NaN, Inf, -Inf), identifiers (True, False, enumeration names), strings in
// single quotes (a quote doubled, control characters as #10 codes, other
// bytes as they are), and binary values as an even number of hexadecimal
// digits in braces, which may span lines. Each heading, property and "end"
// starts a line of its own; the properties of an object come before the
// objects nested in it; objects nest at most 32 deep. Blank lines, trailing
// blanks and Windows line ends are accepted, any other text after the last
// "end" is not.
//
// Reading assigns each stored value through the property's setter, in the
// order of the stream, with the component in its loading state; a defined
// property gets its own reader. Any fault (a malformed text, an unknown
// class, component or property, a value of the wrong kind or out of the
// property type's range, a defined property's reader failing) ends the
// reading with EReadError, whose message names the line and, where there is
// one, the component and property ("Error reading ToneGen1.AMArrayData:
// Stream read error"). Components the reader created are freed again before
// the error leaves it, so a failed read leaves no half-built form behind.
#pragma once

#include "ClassRegistry.h"
#include "Component.h"
#include "Filer.h"
#include "MemoryStream.h"
#include "PublishedProperties.h"
#include "StoredValue.h"

#include <string>

// The stored form of Root (its class and name, its published and defined
// properties) and of every component Root owns whose class is registered, in
// the order they were inserted, recursively. Components of unregistered
// classes (the controls a form builds in its own code) are not stored.
std::string WriteComponentText(const TComponent& Root);

// Reads a stored form into the existing Root: the outer object's class must
// be Root's ClassName() (its name becomes Root's name); nested objects are
// created through the registered factories, owned by the object they are
// nested in, named, and then given their stored values. Loading state is
// set on every component of the form while values are assigned and cleared
// when the whole form has been read (also on failure). See the header
// comment for the failures. The whole text is parsed before anything is
// assigned, so a malformed text changes nothing; a later failure frees the
// components the reader created, but values already assigned to Root (and
// its name) stay as assigned.
void ReadComponentText(const std::string& Text, TComponent& Root);
