#pragma once
// The last pass of a picture: the coverage of its layers, each painted in
// one colour, composited back to front into one row of straight ARGB.
//
// Every pixel gets the arithmetic of painting the layers onto a canvas in
// turn (premultiplied source-over, each layer through its coverage) and is
// then converted to straight ARGB. The row is walked in blocks of eight
// pixels, and the blocks that decide themselves, the bulk of a picture, are
// stored whole without touching a pixel's channels: a block that no layer
// reaches is the background (or transparent), one under an opaque face's
// full coverage is the face colour, one under an opaque stroke's full
// coverage with no face over it is the stroke colour. Only the blocks that
// hold an edge go pixel by pixel. Each destination byte is written once.

#include <cstddef>
#include <cstdint>

namespace calligo::platform::raster {

// One row's layers. Colours are premultiplied ARGB; a layer with a null
// coverage pointer or colour 0 paints nothing.
struct LayerRow {
  int32_t width = 0;
  // The background over columns [0, backgroundRight).
  uint32_t background = 0;
  int32_t backgroundRight = 0;
  // The shadow: coverage in 8.8 fixed point (0 .. 255 * 256) of columns
  // [shadowX0, shadowX1), shadow[x] for column x.
  const uint16_t* shadow = nullptr;
  int32_t shadowX0 = 0, shadowX1 = 0;
  uint32_t shadowColor = 0;
  // The outer stroke, either 8-bit coverage (outer[x]) or the stretched
  // coverage of its reduced mask (outerStretched[x], 0 .. 255 give or take
  // the filter's overshoot), over columns [outerX0, outerX1).
  const uint8_t* outer = nullptr;
  const float* outerStretched = nullptr;
  int32_t outerX0 = 0, outerX1 = 0;
  uint32_t outerColor = 0;
  // The stroke and the face: 8-bit coverage, stroke[x] / face[x] for every
  // column of the row (zero where the layer does not reach).
  const uint8_t* stroke = nullptr;
  uint32_t strokeColor = 0;
  const uint8_t* face = nullptr;
  uint32_t faceColor = 0;
};

// Writes the row as straight ARGB words into `dest` (any alignment);
// pixels that nothing paints read 0x00FFFFFF.
void CompositeRowStraight(const LayerRow& row, uint8_t* dest);

// The pixel a stretched draw makes of `color` (premultiplied) at coverage v
// (the filter's unclamped sum): each channel is the colour's share of v,
// alpha clamped to 0..255 and each colour to 0..alpha before rounding, as
// the resampler clamps the channels of an image of that colour.
uint32_t StretchedPixel(uint32_t color, float v);

}  // namespace calligo::platform::raster
