#pragma once
// Re-wrapping a measured text into the request's box (fit mode 2).

#include <string>
#include <string_view>

#include "engine/arrange.h"
#include "request/layout_info.h"

namespace calligo {

// The box's length along the lines in pixels: boxWidth × 10 in horizontal
// text, boxHeight × 10 in vertical text.
float BoxLength(const LayoutInfo& layout);

// Breaks `text` anew by its first-pass boxes (placed near, normalised): a
// line breaks before any unit whose box would end further than the box
// length from the line's start. The text's own LF breaks stay; the reading
// direction is applied per line (reversed units in right-to-left horizontal
// text, reversed line order in left-to-right columns). The result ends with
// one CR, and every break in it is a CR LF pair.
std::u16string RewrapText(const CharBoxList& boxes, std::u16string_view text,
                          const LayoutInfo& layout);

}  // namespace calligo
