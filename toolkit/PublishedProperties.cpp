/*
 * Keeps a class's published properties in order and finds them by name.
 */
#include "PublishedProperties.h"

#include <utility>

TPublishedProperties& TPublishedProperties::Add(TPublishedProperty Property) {
    FItems.push_back(std::move(Property));
    return *this;
}

const TPublishedProperty* TPublishedProperties::Find(const std::string& Name) const {
    // Linear search; with duplicate names, the first one added wins.
    for (const TPublishedProperty& P : FItems)
        if (P.Name == Name)
            return &P;
    return nullptr;
}
