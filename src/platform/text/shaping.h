#pragma once
// Shaping of one paragraph for whole-text layout: the paragraph is cut into
// items of one bidi level, one script and one face, and each item is shaped
// by HarfBuzz with its direction, script and language and the font's default
// features (kerning, ligatures, contextual forms, mark positioning), plus
// whatever features the request lists.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/bidi_runs.h"
#include "platform/text/font_registry.h"

namespace calligo::platform::detail {

struct ShapingOptions {
  const FamilyData* family = nullptr;
  int32_t style = 0;
  float emSize = 0;
  std::string language;  // BCP 47; empty: none
  std::string features;  // comma-separated feature strings; empty: none
  bool spaced = false;   // letter spacing asked: optional ligatures off
};

// One glyph as shaped, in pixels, y up for the offsets.
struct ShapedGlyph {
  int32_t cluster = 0;  // paragraph offset of the first unit of its cluster
  FaceData* face = nullptr;
  uint32_t glyph = 0;
  bool embolden = false;
  bool oblique = false;
  float advance = 0;
  float offX = 0;
  float offY = 0;
  float scale = 0;  // pixels per font unit
};

// An item: units [start, end) of the paragraph, its glyphs [glyphBegin,
// glyphEnd) in the order HarfBuzz gives them (visual order within the item).
struct ShapedItem {
  int32_t start = 0;
  int32_t end = 0;
  bool rightToLeft = false;
  size_t glyphBegin = 0;
  size_t glyphEnd = 0;
};

struct ShapedParagraph {
  std::u16string_view text;
  BidiParagraph bidi;
  std::vector<ShapedItem> items;  // in logical order
  std::vector<ShapedGlyph> glyphs;
  std::vector<float> advance;       // per unit: its cluster's advance on its first unit
  std::vector<bool> clusterStart;   // per unit
  std::vector<char32_t> missing;    // characters no face could draw, in text order
};

// Shapes `paragraph` (no line breaks in it; must outlive the result).
// FontLock held.
void ShapeParagraph(std::u16string_view paragraph, const ShapingOptions& options,
                    ShapedParagraph* out);

// Parses "ss01,-liga,tnum=2" into HarfBuzz features; entries HarfBuzz does
// not understand are left out.
std::vector<hb_feature_t> ParseFeatures(std::string_view list);

}  // namespace calligo::platform::detail
