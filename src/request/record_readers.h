#pragma once
// The record readers: straight sequences of reads in the stream's field
// orders. Nothing is checked or clamped; each field takes the stream's bits.
// A reader that runs out of data returns false and leaves its record
// partly filled; such a record is not used.

#include "request/font_info.h"
#include "request/layout_info.h"
#include "request/request_reader.h"
#include "request/style_info.h"

namespace calligo {

// faceName, size, italic, bold. 13 bytes with an empty 8-bit name.
bool ReadFontInfo(RequestReader& reader, FontInfo& font);
// radius, expandEdge, paramRadius; the last two are kept but not used, and
// the effect gets {radius, expand edge}. 12 bytes.
bool ReadBlurInfo(RequestReader& reader, BlurInfo& blur);
// charSpacing, lineSpacing, alignment, leftToRight, vertical, charsPerLine,
// fitMode, stretchMode, wholeText, limitScale, maxScaleX, maxScaleY, scaleX,
// scaleY, boxWidth, boxHeight, finalBlur, margin. 80 bytes.
bool ReadLayoutInfo(RequestReader& reader, LayoutInfo& layout);
// Seven slots: position, color, reserved1..reserved5. 28 bytes.
bool ReadColorStop(RequestReader& reader, ColorStop& stop);
// enabled, color, gradientMode, gradientType, width, stopCount, the stops.
// A stopCount of 0 or less reads no stops; stops read before running out of
// data stay in the list. 24 bytes plus 28 per stop.
bool ReadPaintInfo(RequestReader& reader, PaintInfo& paint);
// Background, face, stroke, outer stroke, shadow. 177 bytes with an empty
// 8-bit label and no stops.
bool ReadStyleInfo(RequestReader& reader, StyleInfo& style);

}  // namespace calligo
