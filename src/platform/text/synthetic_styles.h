#pragma once
// Styles a face lacks, made from the face: synthetic bold widens the outline
// of every glyph, synthetic italic slants it.
//
// Only outlines change. Advances, and so every measured cell, stay those of
// the face as it is: a request measures the same whether its style is a face
// of its own or synthesized.

#include <cstdint>

#include "platform/geometry.h"
#include "platform/text/face_loader.h"

namespace calligo::platform::detail {

// A face together with what a style asks to be synthesized on it.
struct StyledFace {
  FaceData* face = nullptr;
  bool embolden = false;
  bool oblique = false;
  bool operator==(const StyledFace&) const = default;
};

// `face` drawn in `style` (FontStyle bits): emboldened when bold is asked and
// the face is lighter than semibold, slanted when italic is asked and the
// face is neither italic nor slanted, both judged by the face's own style.
StyledFace Styled(FaceData* face, int32_t style);

// Synthetic italic: a shear of tan 12°, leaning right, applied to a glyph's
// outline (font units, y up) before its placement.
inline constexpr float kObliqueShear = 0.2126f;
inline Matrix ObliqueShear() { return {1, 0, kObliqueShear, 1, 0, 0}; }

// Synthetic bold: every stroke of `glyph` widened by 1/24 em, the glyph kept
// centred where it was. Leaves the outline as it is when it cannot be
// emboldened (too many points, or FreeType refuses it).
void Embolden(float unitsPerEm, GlyphOutline* glyph);

}  // namespace calligo::platform::detail
