#include "font.h"

#include <cmath>

namespace calligo::platform {

FontFamily FontFamily::FromName(std::u16string_view) {
  FontFamily f;
  f.Fail(Status::FontFamilyNotFound);
  return f;
}

std::u16string FontFamily::Name() const { return {}; }

Font::Font(const FontFamily& family, float emSize, int32_t style)
    : family_(family), emSize_(emSize), style_(style),
      valid_(std::isfinite(emSize) && emSize > 0) {
  if (!IsValid()) Fail(Status::InvalidParameter);
}

std::vector<std::u16string> InstalledFamilies() { return {}; }
std::vector<FamilySubstitute> SubstitutionTable() { return {}; }

}  // namespace calligo::platform
