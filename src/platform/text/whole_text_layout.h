#pragma once
// Whole-text layout: paragraphs shaped (shaping.h), broken into lines
// (line_breaks.h), and placed line under line with the request's alignment,
// character spacing and line spacing.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text/text_layout.h"
#include "platform/whole_text.h"

namespace calligo::platform::detail {

struct WholeTextRequest {
  std::u16string_view text;
  const FamilyData* family = nullptr;
  int32_t style = 0;
  float emSize = 0;
  const WholeTextSettings* settings = nullptr;
};

struct WholeTextLayout {
  std::vector<PlacedGlyph> glyphs;
  float frameWidth = 0;
  float height = 0;
  int32_t lines = 0;
  std::vector<char32_t> missing;
};

// False when the request cannot be laid out (no family face, em size not
// finite, not positive or above kMaxEmSize). FontLock held.
bool LayOutWholeText(const WholeTextRequest& request, PointF origin, WholeTextLayout* out);

}  // namespace calligo::platform::detail
