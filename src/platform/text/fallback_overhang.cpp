// How far glyphs drawn from fallback faces reach beyond the line.
//
// Lines and cells are as tall as the family's own face says (its ascender
// and line height), and every glyph of a line sits on the baseline one
// ascender below the line's top. A glyph that comes from a fallback face
// (an ideograph in a Latin font, say) may be taller than that face's line:
// its ink then reaches above the line's top or below its bottom. This finds
// the largest such reach over the text, from each glyph's ink extents, so
// that the canvas can make room for it. Glyphs of the family's own face are
// left as the font draws them.

#include <algorithm>

#include "platform/font.h"
#include "platform/text/font_registry.h"
#include "platform/text/glyph_coverage.h"
#include "platform/text/text_layout.h"

namespace calligo::platform {

LineOverhang FallbackOverhang(std::u16string_view text, const FontFamily& family, int32_t style,
                              float emSize) {
  LineOverhang overhang;
  if (!family.IsValid() || !(emSize > 0) || !(emSize <= detail::kMaxEmSize)) return overhang;
  std::lock_guard lock(detail::FontLock());
  const detail::StyledFace& primary = detail::PrimaryFace(*family.Data(), style);
  if (primary.face == nullptr) return overhang;
  const float primaryScale = emSize / primary.face->unitsPerEm;
  const float top = primary.face->ascender * primaryScale;  // baseline below the line's top
  const float height = primary.face->lineHeight * primaryScale;
  detail::ForEachDrawnCharacter(text, *family.Data(), style, [&](char32_t cp, const detail::StyledFace& face) {
    if (face.face == nullptr || face.face == primary.face) return;
    hb_codepoint_t glyph = 0;
    hb_glyph_extents_t ink{};
    if (!hb_font_get_nominal_glyph(face.face->hbFont.get(), cp, &glyph) ||
        !hb_font_get_glyph_extents(face.face->hbFont.get(), glyph, &ink)) {
      return;
    }
    const float scale = emSize / face.face->unitsPerEm;
    // Synthetic bold widens every stroke by 1/24 em, half of it outwards.
    const float bold = face.embolden ? emSize / 48.0f : 0.0f;
    const float inkTop = top - static_cast<float>(ink.y_bearing) * scale - bold;
    const float inkBottom = top - static_cast<float>(ink.y_bearing + ink.height) * scale + bold;
    overhang.above = std::max(overhang.above, -inkTop);
    overhang.below = std::max(overhang.below, inkBottom - height);
  });
  return overhang;
}

}  // namespace calligo::platform
