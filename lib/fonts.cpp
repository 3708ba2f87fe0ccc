// The fonts a request can name, looked up the way the renderer looks them up.

#include <mutex>

#include "calligo/library.h"
#include "calligo/records.h"
#include "platform/font.h"
#include "platform/platform.h"
#include "renderer_lock.h"

namespace calligo {

std::vector<std::u16string> InstalledFamilies() {
  std::lock_guard lock(RendererLock());
  platform::Startup();
  return platform::InstalledFamilies();
}

std::vector<FamilySubstitute> FamilySubstitutes() {
  std::lock_guard lock(RendererLock());
  platform::Startup();
  std::vector<FamilySubstitute> table;
  for (platform::FamilySubstitute& s : platform::SubstitutionTable()) {
    table.push_back({std::move(s.name), std::move(s.candidates), std::move(s.resolved)});
  }
  return table;
}

std::u16string ResolveFamily(std::u16string_view name) {
  std::lock_guard lock(RendererLock());
  platform::Startup();
  const platform::FontFamily family = platform::FontFamily::FromName(name);
  return family.IsValid() ? family.Name() : std::u16string();
}

std::u16string DefaultFamily() { return ResolveFamily(records::kDefaultFaceName); }

}  // namespace calligo
