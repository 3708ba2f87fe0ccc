#include "font.h"

#include <cmath>
#include <mutex>

#include "text/font_registry.h"
#include "text/glyph_coverage.h"
#include "text/text_layout.h"

namespace calligo::platform {

FontFamily FontFamily::FromName(std::u16string_view name) {
  FontFamily family;
  {
    std::lock_guard lock(detail::FontLock());
    family.data_ = detail::FindFamilyLocked(name);
  }
  if (family.data_ == nullptr) family.Fail(Status::FontFamilyNotFound);
  return family;
}

std::u16string FontFamily::Name() const { return data_ != nullptr ? data_->name16 : u""; }

Font::Font(const FontFamily& family, float emSize, int32_t style)
    : family_(family),
      emSize_(emSize),
      style_(style),
      valid_(std::isfinite(emSize) && emSize > 0 && emSize <= detail::kMaxEmSize) {
  if (!family_.IsValid()) {
    Fail(Status::FontFamilyNotFound);
  } else if (!valid_) {
    Fail(Status::InvalidParameter);
  }
}

std::vector<char32_t> CharactersWithoutGlyph(std::u16string_view text, const FontFamily& family,
                                             int32_t style) {
  if (!family.IsValid()) return {};
  std::lock_guard lock(detail::FontLock());
  return detail::CharactersWithoutGlyphLocked(text, *family.Data(), style);
}

std::vector<std::u16string> InstalledFamilies() {
  std::lock_guard lock(detail::FontLock());
  return detail::ListFamiliesLocked();
}

std::vector<FamilySubstitute> SubstitutionTable() {
  std::lock_guard lock(detail::FontLock());
  return detail::SubstitutesLocked();
}

}  // namespace calligo::platform
