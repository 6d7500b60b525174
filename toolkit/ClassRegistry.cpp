#include "ClassRegistry.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

struct TRegistry {
    std::mutex Lock;
    std::map<std::string, TComponentFactory> Factories;
};

// Built on first use, so that classes may register from static initialisers
// of any translation unit.
TRegistry& Registry() {
    static TRegistry R;
    return R;
}

} // namespace

void RegisterComponentClass(const std::string& ClassName, TComponentFactory Factory) {
    TRegistry& R = Registry();
    std::lock_guard<std::mutex> Guard(R.Lock);
    R.Factories[ClassName] = std::move(Factory);
}

std::optional<TComponentFactory> FindComponentClass(const std::string& ClassName) {
    TRegistry& R = Registry();
    std::lock_guard<std::mutex> Guard(R.Lock);
    auto It = R.Factories.find(ClassName);
    if (It == R.Factories.end())
        return std::nullopt;
    return It->second;
}
