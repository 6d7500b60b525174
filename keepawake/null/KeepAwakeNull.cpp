// No desktop to ask: the machine may suspend as it would anyway.
#include "KeepAwake.h"

namespace KeepAwake {

void Hold(const TRequest&) {}
void Release() {}
void SetUnavailableReport(std::function<void(const std::string&)>) {}
void Shutdown() {}

} // namespace KeepAwake
