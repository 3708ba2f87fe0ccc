#pragma once
// The request records as plain values: every field the request stream
// carries, with its initial value, in one place for the host and its callers.
// Field order here is for reading; the stream's own order is in the reader
// (src/request/record_readers.h) and the writer (client/stream_writer.h).
// Nothing here needs more than the C++ standard library.
//
// The host keeps platform objects beside some of these values (a blur effect
// that follows a blur radius, a path for the background), so the records that
// hold a blur or a background take the type they use for it as a parameter;
// with the defaults they are plain values throughout.

#include <cstdint>
#include <string>
#include <vector>

namespace calligo::records {

// The family every request falls back to when its own is not installed.
inline constexpr char16_t kDefaultFaceName[] = u"黑体";

// The request's font: family name, em size in pixels, italic and bold.
struct FontInfo {
  std::u16string faceName = kDefaultFaceName;
  int32_t size = 100;
  int32_t italic = 0;
  int32_t bold = 0;
};

// A blur setting. Only `radius` is used; the other two slots are carried in
// the stream and ignored.
struct BlurInfo {
  float radius = 0.0f;
  int32_t expandEdge = 1;
  float paramRadius = 0.0f;
};

// How the characters are wrapped, ordered, arranged, scaled, framed and
// blurred.
template <class Blur = BlurInfo>
struct BasicLayoutInfo {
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
  Blur finalBlur{0.0f, 1, 0.0f};
  float margin = 25.0f;
  float scaleX = 0.0f;
  float scaleY = 0.0f;
  float boxWidth = 0.0f;   // units of 10 pixels
  float boxHeight = 0.0f;  // units of 10 pixels
};
using LayoutInfo = BasicLayoutInfo<>;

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

template <class Blur = BlurInfo>
struct BasicOuterStrokeLayer {
  PaintInfo paint{0, 0xFF000000, 0, 0, 20, {}};
  Blur blur{1.0f, 1, 1.0f};  // radius: the factor the layer is drawn smaller by
};
using OuterStrokeLayer = BasicOuterStrokeLayer<>;

template <class Blur = BlurInfo>
struct BasicShadowLayer {
  PaintInfo paint{0, 0xFF000000, 0, 0, 20, {}};
  int32_t angle = 0;  // degrees, 0 right, 90 down
  Blur blur{1.0f, 1, 1.0f};
};
using ShadowLayer = BasicShadowLayer<>;

// How the text is painted: five layers, back to front in painting order
// background, shadow, outer stroke, stroke, face; in stream order background,
// face, stroke, outer stroke, shadow.
template <class Blur = BlurInfo, class Background = BackgroundLayer>
struct BasicStyleInfo {
  Background background;
  FaceLayer face;
  StrokeLayer stroke;
  BasicOuterStrokeLayer<Blur> outerStroke;
  BasicShadowLayer<Blur> shadow;
};
using StyleInfo = BasicStyleInfo<>;

// Where lines may wrap: in the cells of character mode (after a count of
// units, or where the next cell passes the box), or at the Unicode line-break
// opportunities. Whole-text mode always wraps at opportunities; character
// mode carries the setting but still wraps in cells.
enum WrapAt : int32_t {
  kWrapAtCells = 0,
  kWrapAtOpportunities = 1,
};

// Settings the record format has no slot for, carried in the request
// trailer behind the suffix (calligo/request_trailer.h). At their initial
// values no trailer is written and the request is exactly the record format.
struct RequestExtensions {
  int32_t wrapAt = kWrapAtCells;
  std::string language;  // BCP 47 tag for shaping, both modes; empty: none
  std::string features;  // OpenType features for whole text, "ss01,-liga,tnum"; empty: none
  bool operator==(const RequestExtensions&) const = default;
};

// Everything one request stream carries, in stream order: text, FontInfo,
// StyleInfo, LayoutInfo, prefix, suffix, and the trailer's extensions.
// Members in stream order, so they are released in reverse.
template <class Style = StyleInfo, class Layout = LayoutInfo>
struct BasicRequestRecords {
  std::u16string text;
  FontInfo fontInfo;
  Style styleInfo;
  Layout layoutInfo;
  std::u16string prefix;
  std::u16string suffix;
  RequestExtensions extensions;
};
using RequestRecords = BasicRequestRecords<>;

}  // namespace calligo::records
