#include "platform/font_file.h"

#include <mutex>

#include "platform/text/font_registry.h"
#include "platform/text/fontconfig_lookup.h"

namespace calligo::platform {

std::optional<std::string> FontFileFamily(const std::string& path, std::string& why) {
  // The FreeType library that reads the names serves one thread at a time.
  std::lock_guard lock(detail::FontLock());
  return detail::FamilyInFontFile(path, why);
}

}  // namespace calligo::platform
