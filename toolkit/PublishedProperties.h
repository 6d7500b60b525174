// The published properties of a component class: for each, its name, how a
// component's value is read and assigned as a stored value, and whether it is
// stored, from the declared default. The form reader and writer
// (FormStream.h) go through them.
#pragma once

#include "Component.h"
#include "StoredValue.h"

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// One published property of a class: its name, how to read and assign it as
// a stored value, and whether a component's current value is stored.
struct TPublishedProperty {
    std::string Name;
    std::function<TStoredValue(const TComponent&)> Get;
    // Converts and assigns through the property's setter; throws EReadError
    // when the value has the wrong kind or does not fit the property's type.
    std::function<void(TComponent&, const TStoredValue&)> Set;
    std::function<bool(const TComponent&)> IsStored;
};

// The published properties of a class in declaration order, those of its
// base classes first. Built once per class with the helpers below:
//
//   static const TPublishedProperties P =
//       TPublishedProperties(TComponent::PublishedProperties())
//           .Integer("Frequency", &TToneGen::Frequency, &TToneGen::SetFrequency, 440)
//           .Enumeration("Waveform", &TToneGen::Waveform, &TToneGen::SetWaveform,
//                        {"tgSine", "tgSquare", ...}, tgSine)
//           .Boolean("Async", &TToneGen::Async, &TToneGen::SetAsync, true)
//           .Integer("AMAmplitude", &TToneGen::AMAmplitude, &TToneGen::SetAMAmplitude)
//           .Single("AMFrequency", &TToneGen::AMFrequency, &TToneGen::SetAMFrequency);
//
// A property given a default is stored only when its value differs from it;
// an integer, enumeration or boolean property without one is always stored;
// a floating-point property without one is stored when it is not zero.
class TPublishedProperties {
public:
    TPublishedProperties() = default;

    template <class C, class T>
    TPublishedProperties& Integer(std::string Name, T (C::*Getter)() const, void (C::*Setter)(T));
    template <class C, class T>
    TPublishedProperties& Integer(std::string Name, T (C::*Getter)() const, void (C::*Setter)(T),
                                  std::type_identity_t<T> Default);
    template <class C, class E>
    TPublishedProperties& Enumeration(std::string Name, E (C::*Getter)() const,
                                      void (C::*Setter)(E), std::vector<std::string> Names);
    template <class C, class E>
    TPublishedProperties& Enumeration(std::string Name, E (C::*Getter)() const,
                                      void (C::*Setter)(E), std::vector<std::string> Names,
                                      std::type_identity_t<E> Default);
    template <class C>
    TPublishedProperties& Boolean(std::string Name, bool (C::*Getter)() const,
                                  void (C::*Setter)(bool), bool Default);
    template <class C>
    TPublishedProperties& Single(std::string Name, float (C::*Getter)() const,
                                 void (C::*Setter)(float));

    TPublishedProperties& Add(TPublishedProperty Property);
    const std::vector<TPublishedProperty>& Items() const { return FItems; }
    const TPublishedProperty* Find(const std::string& Name) const;

private:
    std::vector<TPublishedProperty> FItems;
};

// ---- template definitions ----

template <class C, class T>
TPublishedProperties& TPublishedProperties::Integer(std::string Name, T (C::*Getter)() const,
                                                    void (C::*Setter)(T)) {
    TPublishedProperty P;
    P.Name = Name;
    P.Get = [Getter](const TComponent& O) {
        TStoredValue V;
        V.Kind = TStoredValue::vkInteger;
        V.Integer = static_cast<std::int64_t>((static_cast<const C&>(O).*Getter)());
        return V;
    };
    P.Set = [Setter, Name](TComponent& O, const TStoredValue& V) {
        if (V.Kind != TStoredValue::vkInteger)
            FormStreamDetail::WrongKind(Name, V);
        if (!std::in_range<T>(V.Integer))
            FormStreamDetail::OutOfRange(Name, V);
        (static_cast<C&>(O).*Setter)(static_cast<T>(V.Integer));
    };
    P.IsStored = [](const TComponent&) { return true; };
    return Add(std::move(P));
}

template <class C, class T>
TPublishedProperties& TPublishedProperties::Integer(std::string Name, T (C::*Getter)() const,
                                                    void (C::*Setter)(T),
                                                    std::type_identity_t<T> Default) {
    Integer(Name, Getter, Setter);
    FItems.back().IsStored = [Getter, Default](const TComponent& O) {
        return (static_cast<const C&>(O).*Getter)() != Default;
    };
    return *this;
}

template <class C, class E>
TPublishedProperties& TPublishedProperties::Enumeration(std::string Name, E (C::*Getter)() const,
                                                        void (C::*Setter)(E),
                                                        std::vector<std::string> Names) {
    TPublishedProperty P;
    P.Name = Name;
    P.Get = [Getter, Names](const TComponent& O) {
        TStoredValue V;
        V.Kind = TStoredValue::vkIdent;
        const auto Ordinal = static_cast<std::size_t>((static_cast<const C&>(O).*Getter)());
        // An ordinal without a name (a value the component keeps unchecked,
        // such as a partial's waveform read from its stored table) is written
        // as its number, and read back as that number.
        if (Ordinal < Names.size()) {
            V.Text = Names[Ordinal];
        } else {
            V.Kind = TStoredValue::vkInteger;
            V.Integer = static_cast<std::int64_t>(Ordinal);
        }
        return V;
    };
    P.Set = [Setter, Names, Name](TComponent& O, const TStoredValue& V) {
        using TOrdinal = std::underlying_type_t<E>;
        if (V.Kind == TStoredValue::vkInteger) {
            // Only the numbers that have no name: a named value is always
            // stored by its name.
            if (V.Integer < static_cast<std::int64_t>(Names.size()) ||
                !std::in_range<TOrdinal>(V.Integer))
                FormStreamDetail::OutOfRange(Name, V);
            (static_cast<C&>(O).*Setter)(static_cast<E>(static_cast<TOrdinal>(V.Integer)));
            return;
        }
        if (V.Kind != TStoredValue::vkIdent)
            FormStreamDetail::WrongKind(Name, V);
        for (std::size_t K = 0; K < Names.size(); ++K)
            if (Names[K] == V.Text) {
                (static_cast<C&>(O).*Setter)(static_cast<E>(K));
                return;
            }
        FormStreamDetail::OutOfRange(Name, V);
    };
    P.IsStored = [](const TComponent&) { return true; };
    return Add(std::move(P));
}

template <class C, class E>
TPublishedProperties&
TPublishedProperties::Enumeration(std::string Name, E (C::*Getter)() const, void (C::*Setter)(E),
                                  std::vector<std::string> Names, std::type_identity_t<E> Default) {
    Enumeration(Name, Getter, Setter, std::move(Names));
    FItems.back().IsStored = [Getter, Default](const TComponent& O) {
        return (static_cast<const C&>(O).*Getter)() != Default;
    };
    return *this;
}

template <class C>
TPublishedProperties& TPublishedProperties::Boolean(std::string Name, bool (C::*Getter)() const,
                                                    void (C::*Setter)(bool), bool Default) {
    TPublishedProperty P;
    P.Name = Name;
    P.Get = [Getter](const TComponent& O) {
        TStoredValue V;
        V.Kind = TStoredValue::vkIdent;
        V.Text = (static_cast<const C&>(O).*Getter)() ? "True" : "False";
        return V;
    };
    P.Set = [Setter, Name](TComponent& O, const TStoredValue& V) {
        if (V.Kind != TStoredValue::vkIdent)
            FormStreamDetail::WrongKind(Name, V);
        if (V.Text == "True")
            (static_cast<C&>(O).*Setter)(true);
        else if (V.Text == "False")
            (static_cast<C&>(O).*Setter)(false);
        else
            FormStreamDetail::OutOfRange(Name, V);
    };
    P.IsStored = [Getter, Default](const TComponent& O) {
        return (static_cast<const C&>(O).*Getter)() != Default;
    };
    return Add(std::move(P));
}

template <class C>
TPublishedProperties& TPublishedProperties::Single(std::string Name, float (C::*Getter)() const,
                                                   void (C::*Setter)(float)) {
    TPublishedProperty P;
    P.Name = Name;
    P.Get = [Getter](const TComponent& O) {
        TStoredValue V;
        V.Kind = TStoredValue::vkFloat;
        V.Text = FormStreamDetail::FloatText((static_cast<const C&>(O).*Getter)());
        return V;
    };
    P.Set = [Setter, Name](TComponent& O, const TStoredValue& V) {
        (static_cast<C&>(O).*Setter)(FormStreamDetail::FloatFromText(Name, V));
    };
    P.IsStored = [Getter](const TComponent& O) {
        return (static_cast<const C&>(O).*Getter)() != 0.0f;
    };
    return Add(std::move(P));
}
