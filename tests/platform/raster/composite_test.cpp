// The compositing kernel against painting each layer onto a canvas in turn,
// pixel by pixel: the blocks it stores whole (untouched, under a full opaque
// face or stroke, over the background) must hold exactly what the layers
// give there, at every block boundary, colour and coverage pattern.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/raster/composite.h"
#include "platform/raster/pixel.h"
#include "support/seed.h"

namespace calligo::platform::raster {
namespace {

// Coverage in runs of empty, full and partial pixels, the way text masks
// look: long runs with edges between them.
std::vector<uint8_t> Runs(std::mt19937& rng, int32_t width) {
  std::vector<uint8_t> m(static_cast<size_t>(width));
  for (int32_t x = 0; x < width;) {
    const int32_t run = 1 + static_cast<int32_t>(rng() % 23);
    const uint32_t kind = rng() % 4;
    for (int32_t k = 0; k < run && x < width; ++k, ++x) {
      m[static_cast<size_t>(x)] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(rng());
    }
  }
  return m;
}

// The layers painted one after the other over a transparent pixel.
uint32_t Reference(const LayerRow& r, int32_t x) {
  uint32_t p = x < r.backgroundRight ? r.background : 0u;
  if (r.shadow != nullptr && x >= r.shadowX0 && x < r.shadowX1 && r.shadow[x] != 0) {
    const uint32_t s = ScalePixelWide(r.shadowColor, r.shadow[x]);
    p = DrawPixel(p, s);
  }
  if (x >= r.outerX0 && x < r.outerX1) {
    if (r.outer != nullptr) {
      p = DrawPixel(p, ScalePixel(r.outerColor, r.outer[x]));
    } else {
      p = DrawPixel(p, StretchedPixel(r.outerColor, r.outerStretched[x]));
    }
  }
  if (r.stroke != nullptr && r.stroke[x] != 0) {
    p = BlendOver(ScalePixel(r.strokeColor, r.stroke[x]), p);
  }
  if (r.face != nullptr && r.face[x] != 0) p = BlendOver(ScalePixel(r.faceColor, r.face[x]), p);
  return ToStraight(p);
}

TEST(CompositeRow, MatchesTheLayersPaintedInTurn) {
  const uint32_t seed = calligo::testing::TestSeed();
  std::mt19937 rng(seed);
  // Premultiplied colours: opaque ones take the whole-block paths.
  const uint32_t colors[] = {0xFFFF0000u, 0xFF000000u, 0x80400000u, 0x00000000u, 0xC0102030u};
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const int32_t w = 1 + static_cast<int32_t>(rng() % 130);
    const std::vector<uint8_t> face = Runs(rng, w), stroke = Runs(rng, w), outer = Runs(rng, w);
    std::vector<uint16_t> shadow(static_cast<size_t>(w));
    for (uint16_t& s : shadow) s = rng() % 3 == 0 ? 0 : static_cast<uint16_t>(rng() % (255 * 256 + 1));
    std::vector<float> stretched(static_cast<size_t>(w));
    for (float& v : stretched) v = static_cast<float>(rng() % 280) - 10.0f;

    LayerRow row;
    row.width = w;
    if (rng() % 2) {
      row.background = colors[rng() % 5];
      row.backgroundRight = static_cast<int32_t>(rng() % static_cast<uint32_t>(w + 1));
    }
    if (rng() % 2) {
      row.shadow = shadow.data();
      row.shadowX0 = static_cast<int32_t>(rng() % static_cast<uint32_t>(w));
      row.shadowX1 = row.shadowX0 + static_cast<int32_t>(rng() % static_cast<uint32_t>(w - row.shadowX0 + 1));
      row.shadowColor = rng() % 2 ? 0x80000000u : colors[rng() % 5];
    }
    if (const uint32_t kind = rng() % 3; kind != 0) {
      if (kind == 1) {
        row.outer = outer.data();
      } else {
        row.outerStretched = stretched.data();
      }
      row.outerX0 = static_cast<int32_t>(rng() % static_cast<uint32_t>(w));
      row.outerX1 = row.outerX0 + static_cast<int32_t>(rng() % static_cast<uint32_t>(w - row.outerX0 + 1));
      row.outerColor = colors[rng() % 5];
    }
    if (rng() % 4) {
      row.stroke = stroke.data();
      row.strokeColor = colors[rng() % 5];
    }
    if (rng() % 4) {
      row.face = face.data();
      row.faceColor = colors[rng() % 5];
    }

    std::vector<uint8_t> dest(static_cast<size_t>(w) * 4, 0xAB);
    CompositeRowStraight(row, dest.data());
    for (int32_t x = 0; x < w; ++x) {
      uint32_t got;
      std::memcpy(&got, dest.data() + 4 * x, 4);
      ASSERT_EQ(got, Reference(row, x)) << "column " << x << " of " << w;
    }
  }
}

}  // namespace
}  // namespace calligo::platform::raster
