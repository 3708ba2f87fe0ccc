#pragma once
// A render request as plain values, in the fields and initial values the host
// reads. Nothing here depends on the host's own types.

#include <cstdint>
#include <string>
#include <vector>

namespace calligo::client {

// How strings travel: 16-bit UTF-16 characters, or 8-bit characters in the
// code page named by CALLIGO_CODEPAGE (default CP936).
enum class CharWidth { Wide, Narrow };

struct FontInfo {
  std::u16string faceName = u"黑体";
  int32_t size = 100;  // em size, pixels
  int32_t italic = 0;
  int32_t bold = 0;
};

// A blur setting. Only `radius` reaches the host's effect; the other two slots
// are carried in the stream and ignored.
struct BlurInfo {
  float radius = 0.0f;
  int32_t expandEdge = 1;
  float paramRadius = 0.0f;
};

struct LayoutInfo {
  int32_t charsPerLine = 0;
  int32_t fitMode = 0;
  int32_t stretchMode = 0;
  int32_t wholeText = 0;
  int32_t charSpacing = 0;
  int32_t lineSpacing = 0;
  int32_t alignment = 0;
  int32_t leftToRight = 1;
  int32_t vertical = 0;
  int32_t limitScale = 0;
  float maxScaleX = 1.0f;
  float maxScaleY = 1.0f;
  BlurInfo finalBlur{};
  float margin = 25.0f;
  float scaleX = 0.0f;
  float scaleY = 0.0f;
  float boxWidth = 0.0f;   // units of 10 pixels
  float boxHeight = 0.0f;  // units of 10 pixels
};

struct ColorStop {
  float position = 0.0f;
  uint32_t color = 0;
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0xFFFFFFFF;
  float reserved3 = 0.5f;
  uint32_t reserved4 = 0;
  uint32_t reserved5 = 0;
};

struct PaintInfo {
  int32_t enabled = 0;
  uint32_t color = 0xFF000000;  // 0xAARRGGBB
  int32_t gradientMode = 0;
  int32_t gradientType = 0;
  int32_t width = 0;  // stroke width or shadow distance, 1/300 of the em size
  std::vector<ColorStop> stops;
};

struct BackgroundLayer {
  PaintInfo paint{};
  int32_t reserved = 0;
  int32_t angle = 0;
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
  BlurInfo blur{1.0f, 1, 1.0f};
};

struct ShadowLayer {
  PaintInfo paint{0, 0xFF000000, 0, 0, 20, {}};
  int32_t angle = 0;  // degrees, 0 right, 90 down
  BlurInfo blur{1.0f, 1, 1.0f};
};

struct StyleInfo {
  BackgroundLayer background;
  FaceLayer face;
  StrokeLayer stroke;
  OuterStrokeLayer outerStroke;
  ShadowLayer shadow;
};

struct Request {
  std::u16string text;
  FontInfo fontInfo;
  StyleInfo styleInfo;
  LayoutInfo layoutInfo;
  std::u16string prefix;
  std::u16string suffix;
  // Applies to every string of the request.
  CharWidth charWidth = CharWidth::Wide;
};

}  // namespace calligo::client
