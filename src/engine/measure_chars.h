#pragma once
// Helpers of the measuring step: the copy of the text handed to the platform
// and the corner that the measured boxes are moved by.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/arrange.h"
#include "platform/geometry.h"

namespace calligo {

// Every unit above U+0080 is measured as this full-width ideograph, so that
// any non-ASCII character gets the cell of a full-width character.
inline constexpr char16_t kFullWidthStandIn = u'\u6211';
// The low half of a surrogate pair is measured as a zero-width unit: the pair
// takes one full-width cell, on its high half.
inline constexpr char16_t kZeroWidthStandIn = u'\u200B';
// A box reported larger than this on either axis was not really measured.
inline constexpr float kMaxBoxLength = 10000.0f;
// Boxes smaller than this on either axis (line breaks, zero-width units) do
// not take part in finding the minimum corner.
inline constexpr float kMinCornerBoxLength = 1.0f;
// The layout rectangle is the text's bounding box enlarged by this factor, so
// that rounding in the platform never makes a line break inside it.
inline constexpr float kLayoutSlack = 1.01f;

std::u16string MeasuringCopy(std::u16string_view text);

// A measured box that cannot be real (beyond kMaxBoxLength, or not finite)
// becomes {0,0,0,0}.
platform::RectF SanitizeMeasuredBox(platform::RectF box);

// The minimum X and Y over the boxes at least 1 × 1 pixel. A box at index 0
// sets it; when that box is smaller, the corner stays anchored at the origin
// and later boxes can only lower it.
platform::PointF MinimumCorner(const CharBoxList& boxes);

// The corner every box is moved by after the arrangement, per axis. Spacing
// and alignment may move a box before the measured corner (far or centred
// lines with character spacing, columns pushed left by line spacing, negative
// spacing): the corner is then the lowest start over the arranged boxes at
// least 1 × 1 pixel, so that box starts the canvas. The measured size already
// spans from that box, so the canvas keeps its size, and where no box moved
// before the measured corner nothing changes.
// The other way round, boxes may all move away from the measured corner while
// it lies before the origin (columns pushed right by negative line spacing in
// vertical text, whose later columns are measured left of the origin); the
// measured size, which starts at the origin or the lowest box, no longer
// reaches back to that corner, and the corner then moves up just so far that
// the farthest box ends at the far edge of the measured size.
platform::PointF NormalisingCorner(platform::PointF measured, const CharBoxList& arranged,
                                   platform::SizeF measuredSize);

}  // namespace calligo
