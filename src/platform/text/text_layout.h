#pragma once
// Text layout shared by measuring and by outline building, so that every
// unit's measured cell is exactly where its glyphs are drawn.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/text/font_registry.h"

namespace calligo::platform {
class Path;
}

namespace calligo::platform::detail {

// Em sizes above this many pixels are refused: no request draws glyphs
// larger than a bitmap can hold, and refusing keeps every coordinate small
// enough for exact float arithmetic.
inline constexpr float kMaxEmSize = 65536.0f;

struct LayoutRequest {
  std::u16string_view text;
  const FamilyData* family = nullptr;
  int32_t style = 0;
  float emSize = 0;
  RectF rect;
  int32_t align = 0;
  bool vertical = false;
  std::string_view language;  // BCP 47; empty: none
};

// One glyph placed: `transform` maps the glyph's outline (font units, y up)
// into layout coordinates (pixels, y down).
struct PlacedGlyph {
  FaceData* face = nullptr;
  uint32_t glyph = 0;
  bool embolden = false;
  Matrix transform;
};

struct TextLayout {
  // One cell per UTF-16 unit. A unit without a cell (line break, low half of
  // a surrogate pair, zero advance) has line -1 or an empty cell.
  std::vector<RectF> cells;
  std::vector<int32_t> lineOf;
  std::vector<RectF> lines;  // one box per line (column in vertical text)
  std::vector<PlacedGlyph> glyphs;
  RectF bounds;              // union of the line boxes
};

// False when the request cannot be laid out (no family face, em size not
// finite, not positive or above kMaxEmSize, rectangle not finite). FontLock held.
// Each character's shape is kept for later layouts, by family (its address)
// and face: the registry never frees either; whoever lays out text of a
// family it frees later calls DropLayoutCache before freeing it.
bool LayOutText(const LayoutRequest& request, TextLayout* out);

// The layout of the last request, kept so that measuring a long text range
// batch by range batch lays it out once. FontLock held; null when the request
// cannot be laid out.
const TextLayout* CachedLayout(const LayoutRequest& request);
// Drops the kept layout and every kept shape.
void DropLayoutCache();

// Appends each glyph's outline, moved into place by its transform, to `path`.
// FontLock held.
void AppendGlyphOutlines(const std::vector<PlacedGlyph>& glyphs, Path& path);

}  // namespace calligo::platform::detail
