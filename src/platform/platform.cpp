#include "platform.h"

#include <mutex>

#include "text/font_registry.h"
#include "text/text_layout.h"

namespace calligo::platform {

bool Startup() {
  std::lock_guard lock(detail::FontLock());
  return detail::EnsureStartedLocked();
}

// Families and faces stay: handles to them may still be in use until the
// process ends, and the process ends right after. Only the kept layout goes.
void Shutdown() {
  std::lock_guard lock(detail::FontLock());
  detail::DropLayoutCache();
}

}  // namespace calligo::platform
