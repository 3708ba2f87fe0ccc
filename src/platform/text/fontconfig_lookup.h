#pragma once
// What only fontconfig knows: which families are installed under which
// names, which of a family's fonts draws a style, and the fallback order for
// characters a face lacks.
//
// fontconfig starts on first use (reading its configuration and font caches
// is most of a short request's start-up), so a request that the font index
// answers never starts it. Call everything with FontLock held.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/face_loader.h"
#include "platform/text/font_reload.h"
#include "platform/text/handles.h"

namespace calligo::platform::detail {

// fontconfig initialised, with the regular files of the CALLIGO_FONT_DIRS
// folders added. Idempotent; false when fontconfig cannot start.
bool StartFontconfig();
// Reads fontconfig's configuration and CALLIGO_FONT_DIRS anew when fontconfig
// has started; otherwise its start will read them.
void ReloadFontconfig();

// The spelling of `name` among the family names of some installed font, if
// any font carries exactly that name (case ignored).
std::optional<std::string> InstalledSpelling(std::u16string_view name);

// The face a family draws `style` (FontStyle bits) with: fontconfig's best
// match when it is a font of the family and loads, else the next of the
// family's fonts in fontconfig's order of preference that loads. Null when
// none does.
FaceData* MatchFamilyFace(const std::string& family, std::u16string_view family16, int32_t style);

// Every font in fontconfig's order of preference for a family and style,
// sorted on first need.
class FallbackFonts {
 public:
  // The first font of the list that covers `c` and loads; null when none.
  FaceData* FaceWith(const std::string& family, int32_t style, char32_t c);

 private:
  bool sorted_ = false;
  FcFontSetPtr fonts_;
};

// Every family name of every installed font, each once (case ignored), sorted.
std::vector<std::u16string> ListFamilies();

// The font folders and the configuration files and folders fontconfig read:
// a change to any of them may change its answers. Empty until started.
std::vector<std::string> ConfigurationPaths();

}  // namespace calligo::platform::detail
