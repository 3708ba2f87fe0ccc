#include "platform.h"

namespace calligo::platform {

bool Startup() { return true; }
void Shutdown() {}

}  // namespace calligo::platform
