#pragma once
// Arrangement of measured character boxes: character and line spacing with
// near, centre and far alignment, and the two stretching arrangements
// (justify, distribute). Free functions over a box list and its text, so they
// can be driven with hand-made boxes; the engine delegates to them.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "request/layout_info.h"

namespace calligo {

using CharBoxList = std::vector<platform::RectF>;

// Alignment values of the request.
enum Alignment : int32_t {
  kAlignNear = 0,
  kAlignCenter = 1,
  kAlignFar = 2,
  kAlignJustify = 3,
  kAlignDistribute = 4,
};

// Grows `bounds` over `box`: four strict tests in the order left, top, right,
// bottom. Bounds that start as {0,0,0,0} therefore always hold the origin.
bool UnionRect(platform::RectF& bounds, const platform::RectF& box);

// Units per text line for centre and far alignment: one entry per CR LF pair,
// then the units after the last pair without the text's final unit.
std::vector<int32_t> LineLengths(std::u16string_view text);

// The arrangements. `n` is the number of units to walk (boxes and text beyond
// it are left alone). Every arrangement grows `bounds` over the boxes it places.
void ArrangeNear(CharBoxList& boxes, platform::RectF& bounds, size_t n, const LayoutInfo& layout);
void ArrangeCenter(CharBoxList& boxes, std::u16string_view text, platform::RectF& bounds,
                   size_t n, const LayoutInfo& layout);
void ArrangeFar(CharBoxList& boxes, std::u16string_view text, platform::RectF& bounds, size_t n,
                const LayoutInfo& layout);
// `sourceText` is the text before any wrapping; a CR that it does not hold at
// the matching place was inserted by wrapping and stretches the line before it.
// `wrapDropsSpaces`: the wrapping dropped the white space at its breaks (wrap
// at opportunities), which the comparison then passes over.
void ArrangeJustify(CharBoxList& boxes, std::u16string_view text, std::u16string_view sourceText,
                    platform::RectF& bounds, size_t n, const LayoutInfo& layout,
                    bool wrapDropsSpaces = false);
void ArrangeDistribute(CharBoxList& boxes, std::u16string_view text, platform::RectF& bounds,
                       size_t n, const LayoutInfo& layout);

// Chooses the arrangement: near on the first pass of fit mode 2, else by
// alignment; any other alignment moves nothing and leaves the bounds empty.
void ArrangeChars(CharBoxList& boxes, std::u16string_view text, std::u16string_view sourceText,
                  platform::RectF& bounds, size_t n, const LayoutInfo& layout, int32_t firstPass,
                  bool wrapDropsSpaces = false);

}  // namespace calligo
