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
#include "platform/text/font_configuration.h"
#include "platform/text/font_reload.h"
#include "platform/text/handles.h"

namespace calligo::platform::detail {

// fontconfig initialised, with the regular files of the CALLIGO_FONT_DIRS
// folders and the CALLIGO_FONT_FILES files added. Idempotent; false when
// fontconfig cannot start.
bool StartFontconfig();
// Reads fontconfig's configuration, CALLIGO_FONT_DIRS and CALLIGO_FONT_FILES
// anew when fontconfig has started; otherwise its start will read them.
void ReloadFontconfig();

// The first family name fontconfig reads from the first face of a font file
// (opened as MapFontFile opens it), without starting fontconfig. nullopt,
// with the reason in `why`, when the file is no readable font or names no
// family.
std::optional<std::string> FamilyInFontFile(const std::string& path, std::string& why);

// The extra font files of CALLIGO_FONT_FILES (`:`-separated), as given.
std::vector<std::string> ExtraFontFiles();

// The spelling of `name` among the family names of some installed font, if
// any font carries exactly that name (case ignored).
std::optional<std::string> InstalledSpelling(std::u16string_view name);

// What fontconfig makes of a generic family name (sans-serif, serif,
// monospace, and system-ui when the configuration says what it is): the
// family of its best match, as `fc-match` answers. nullopt for any other
// name, or when nothing matches.
std::optional<std::string> GenericFamilySpelling(std::u16string_view name);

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

// What the answers of the current start depend on; empty until fontconfig
// started, worked out once per start.
const FontConfiguration& CurrentConfiguration();

}  // namespace calligo::platform::detail
