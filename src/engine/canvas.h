#pragma once
// From a measured size to the canvas: fitting the size to the request's box
// and turning it into whole pixels with room for italic slant and margin.

#include <cstdint>
#include <optional>

#include "engine/arrange.h"
#include "platform/geometry.h"
#include "request/font_info.h"
#include "request/layout_info.h"

namespace calligo {

struct CanvasSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const CanvasSize&) const = default;
};

// A scale factor kept within 0…1, so text only ever shrinks. A quotient that
// is not a number (0 / 0, a box length that is not a number) counts as 1.
float ClampScale(float scale);

// Fit mode 1: scale factors box / measured size, clamped and optionally
// limited, written to the layout; the measured size is scaled by them.
void ScaleIntoBox(platform::SizeF& size, LayoutInfo& layout);

// Fit mode 2, after the re-wrapped text was measured again: scale factors 1,
// and by stretchMode the axis across the lines takes the box's size exactly
// (1 in vertical text, 2 in horizontal text, 3 in both).
void StretchToBox(platform::SizeF& size, LayoutInfo& layout);

// What the text moves right and down by to leave the margin on both sides:
// half the integer part of the margin (0 when the margin is not a number in
// the 32-bit range, which no canvas is made for).
float MarginShift(const LayoutInfo& layout);

// Canvas size in whole pixels: measured size + 1, the italic allowance
// (after the text along its lines), and the integer part of the margin on
// both axes. When the margin is not 0 every non-empty box moves by half of
// it. Nothing (neither boxes nor result) when a value is not finite, does not
// fit 32 bits or the canvas would be negative.
std::optional<CanvasSize> CanvasFromMeasured(platform::SizeF size, const FontInfo& font,
                                             const LayoutInfo& layout, CharBoxList& boxes);

}  // namespace calligo
