#pragma once
// How the text is painted: five layers, back to front in painting order
// background, shadow, outer stroke, stroke, face; in stream order background,
// face, stroke, outer stroke, shadow.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/path.h"
#include "request/blur_info.h"

namespace calligo {

// A gradient colour stop: carried with the request, not used for painting.
struct ColorStop {
  float position = 0.0f;
  uint32_t color = 0;
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0xFFFFFFFF;
  float reserved3 = 0.5f;
  uint32_t reserved4 = 0;
  uint32_t reserved5 = 0;
};

// The head of every layer. Every layer is painted in its single `color`.
struct PaintInfo {
  int32_t enabled = 0;
  uint32_t color = 0xFF000000;
  int32_t gradientMode = 0;
  int32_t gradientType = 0;
  int32_t width = 0;  // stroke width or shadow distance, 1/300 of the em size
  std::vector<ColorStop> stops;
};

struct BackgroundLayer {
  PaintInfo paint{};
  int32_t reserved = 0;
  int32_t angle = 0;
  platform::Path path{platform::FillMode::Alternate};  // reused for the canvas rectangle
};

struct FaceLayer {
  PaintInfo paint{1, 0xFFFFFFFF, 0, 0, 0, {}};
  std::u16string label;
  int32_t hollow = 0;
  int32_t reserved1 = 1;
  int32_t repeat = 1;
  int32_t angle = 0;
  int32_t reserved2 = 0;
};

struct StrokeLayer {
  PaintInfo paint{0, 0xFF000000, 0, 0, 20, {}};
};

struct OuterStrokeLayer {
  PaintInfo paint{0, 0xFF000000, 0, 0, 20, {}};
  BlurInfo blur{1.0f};  // radius: the factor the layer is drawn smaller by
};

struct ShadowLayer {
  PaintInfo paint{0, 0xFF000000, 0, 0, 20, {}};
  int32_t angle = 0;  // degrees, 0 right, 90 down
  BlurInfo blur{1.0f};
};

struct StyleInfo {
  BackgroundLayer background;
  FaceLayer face;
  StrokeLayer stroke;
  OuterStrokeLayer outerStroke;
  ShadowLayer shadow;
};

}  // namespace calligo
