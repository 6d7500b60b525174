// The component classes a form stream can create, by class name. Classes
// register from static initialisers; the form reader creates stored objects
// through them, and the form writer stores only components of registered
// classes.
#pragma once

#include "Component.h"

#include <functional>
#include <optional>
#include <string>

// Creates components of stored classes by class name.
using TComponentFactory = std::function<TComponent*(TComponent* Owner)>;
void RegisterComponentClass(const std::string& ClassName, TComponentFactory Factory);

// The factory registered under ClassName, or nothing.
std::optional<TComponentFactory> FindComponentClass(const std::string& ClassName);
