// The layers as coverage and their one pass: the same pixels with one thread
// or two, written premultiplied or as straight ARGB into a reply-like area,
// and a picture's two forms with and without a final blur.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/lum_text_base.h"
#include "platform/bitmap.h"
#include "platform/path.h"
#include "render/layer_stack.h"
#include "render/picture.h"
#include "render/pixel_form.h"
#include "request/font_info.h"
#include "request/layout_info.h"
#include "request/style_info.h"

namespace calligo {
namespace {

using platform::PointF;
using platform::RectF;

// Overlapping figures with curved and straight edges, some off the canvas.
platform::Path Shapes(float scale) {
  platform::Path p(platform::FillMode::Winding);
  p.AddRectangle({10.3f * scale, 12.6f * scale, 60.5f * scale, 20.2f * scale});
  p.AddRectangle({40.0f * scale, 5.0f * scale, 15.0f * scale, 70.0f * scale});
  const float cx = 90 * scale, cy = 40 * scale, r = 25 * scale, k = 0.5523f * r;
  p.MoveTo({cx + r, cy});
  p.CubicTo({cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r});
  p.CubicTo({cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy});
  p.CubicTo({cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r});
  p.CubicTo({cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy});
  p.Close();
  p.AddRectangle({-20.0f, 60.0f * scale, 50.0f, 8.0f});
  return p;
}

StyleInfo EveryLayer() {
  StyleInfo s;
  s.background.paint = {1, 0x40FFFFFF, 0, 0, 0, {}};
  s.face.paint = {1, 0xC0E03020, 0, 0, 0, {}};
  s.stroke.paint = {1, 0xFF000000, 0, 0, 20, {}};
  s.outerStroke.paint = {1, 0xFFFFD040, 0, 0, 60, {}};
  s.outerStroke.blur.SetRadius(2.0f);
  s.shadow.paint = {1, 0x80102030, 0, 0, 30, {}};
  s.shadow.angle = 135;
  s.shadow.blur.SetRadius(5.0f);
  return s;
}

std::vector<uint32_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> v(n);
  for (uint32_t& p : v) {
    const uint32_t a = rng() % 4 == 0 ? 0 : rng() % 256;
    const auto c = [&] { return a == 0 ? 0u : rng() % (a + 1); };
    p = (a << 24) | (c() << 16) | (c() << 8) | c();
  }
  return v;
}

TEST(LayerStack, OneThreadOrTwoGiveTheSamePixels) {
  const float scale = 6.0f;
  const int32_t w = 900, h = 600;
  const int automatic = int64_t{w} * h >= render::kTwoThreadsFrom ? 2 : 1;
  const platform::Path path = Shapes(scale);
  render::LayerRequest request;
  request.width = w;
  request.height = h;
  request.canvasWidth = w - 7;  // the background stops short of the edges
  request.canvasHeight = h - 3;
  request.fontSize = 100;
  const uint32_t seed = 20261216;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::vector<std::vector<uint32_t>> blended, written;
  for (int threads : {1, 2, 0}) {
    StyleInfo style = EveryLayer();
    request.threads = threads;
    const auto stack = render::LayerStack::Build(path, style, request);
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->Threads(), threads == 0 ? automatic : threads);
    // Whatever the destination held before is written over.
    std::vector<uint32_t> pixels = Noise(static_cast<size_t>(w) * h, seed);
    stack->Write(reinterpret_cast<uint8_t*>(pixels.data()), w * sizeof(uint32_t),
                 PixelForm::kPremultiplied);
    blended.push_back(std::move(pixels));
    std::vector<uint32_t> straight = Noise(static_cast<size_t>(w) * h, seed + 1);
    stack->Write(reinterpret_cast<uint8_t*>(straight.data()), w * sizeof(uint32_t),
                 PixelForm::kStraight);
    written.push_back(std::move(straight));
  }
  EXPECT_TRUE(blended[0] == blended[1]);
  EXPECT_TRUE(blended[0] == blended[2]);
  EXPECT_TRUE(written[0] == written[1]);
  EXPECT_TRUE(written[0] == written[2]);
}

// Straight output is the premultiplied output read out; rows may
// lie further apart than the picture is wide and start anywhere, and the
// bytes between them are not touched.
TEST(LayerStack, StraightOutputIsTheBlendOverTransparentReadOut) {
  const int32_t w = 150, h = 90;
  const platform::Path path = Shapes(1.0f);
  for (bool background : {false, true}) {
    SCOPED_TRACE(background ? "background" : "no background");
    StyleInfo style = EveryLayer();
    if (!background) style.background.paint.enabled = 0;
    render::LayerRequest request;
    request.width = w;
    request.height = h;
    request.canvasWidth = w;
    request.canvasHeight = h;
    request.fontSize = 100;
    const auto stack = render::LayerStack::Build(path, style, request);
    ASSERT_TRUE(stack);
    std::vector<uint32_t> premultiplied(static_cast<size_t>(w) * h, 0xDEADBEEFu);
    stack->Write(reinterpret_cast<uint8_t*>(premultiplied.data()), w * sizeof(uint32_t),
                 PixelForm::kPremultiplied);

    // Rows 4 * w + 9 bytes apart, starting one byte into the buffer: a
    // reply area need not be aligned.
    const size_t stride = static_cast<size_t>(w) * 4 + 9;
    std::vector<uint8_t> buffer(1 + stride * h, 0xA5);
    stack->Write(buffer.data() + 1, stride, PixelForm::kStraight);
    bool sawTransparent = false, sawInk = false;
    ASSERT_EQ(buffer[0], 0xA5);
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = buffer.data() + 1 + static_cast<size_t>(y) * stride;
      for (size_t b = static_cast<size_t>(w) * 4; b < stride; ++b) {
        ASSERT_EQ(row[b], 0xA5) << "padding after row " << y;
      }
      for (int32_t x = 0; x < w; ++x) {
        uint32_t got;
        std::memcpy(&got, row + 4 * x, sizeof got);
        const uint32_t p = premultiplied[static_cast<size_t>(y) * w + x];
        ASSERT_EQ(got, platform::Unpremultiply(p)) << "pixel " << x << "," << y;
        sawTransparent |= got == 0x00FFFFFFu;
        sawInk |= (p >> 24) == 255;
      }
    }
    EXPECT_EQ(sawTransparent, !background);
    EXPECT_TRUE(sawInk);
  }
}

// A measured line of text with every layer, optionally under a final blur.
struct TextRequest {
  FontInfo font;
  StyleInfo style = EveryLayer();
  LayoutInfo layout;
  MeasuredText measured;

  explicit TextRequest(float finalBlur) {
    font.size = 40;
    style.background.paint.enabled = 0;
    layout.margin = 10.0f;
    layout.finalBlur.SetRadius(finalBlur);
    CLumTextBase engine;
    engine.SetAffixes(u"", u"");
    engine.SetRequest(u"字Ab，好", &font, &style, &layout);
    measured = engine.MeasureCanvas(engine.PrepareText());
  }
};

// A picture writes the same pixels in either form, with or without a final
// blur (which keeps a composited canvas instead of the layers), into rows
// that need not be aligned.
TEST(Picture, StraightIsThePremultipliedReadOut) {
  for (float finalBlur : {0.0f, 1.5f}) {
    SCOPED_TRACE(finalBlur);
    const TextRequest r(finalBlur);
    const int32_t w = r.measured.canvas.width, h = r.measured.canvas.height;
    ASSERT_GT(w, 0);
    const render::Picture picture = render::Render(r.measured, r.font, r.style, r.layout);
    ASSERT_TRUE(picture.Complete());
    EXPECT_EQ(picture.Width(), w);
    EXPECT_EQ(picture.Height(), h);
    std::vector<uint32_t> premultiplied(static_cast<size_t>(w) * h, 0xDEADBEEF);
    picture.Write(reinterpret_cast<uint8_t*>(premultiplied.data()), w * sizeof(uint32_t),
                  PixelForm::kPremultiplied);
    std::vector<uint8_t> straight(1 + static_cast<size_t>(w) * h * 4, 0xA5);
    picture.Write(straight.data() + 1, w * sizeof(uint32_t), PixelForm::kStraight);
    bool sawInk = false;
    for (size_t i = 0; i < premultiplied.size(); ++i) {
      uint32_t got;
      std::memcpy(&got, straight.data() + 1 + 4 * i, sizeof got);
      ASSERT_EQ(got, platform::Unpremultiply(premultiplied[i])) << "pixel " << i;
      sawInk |= (premultiplied[i] >> 24) != 0;
    }
    EXPECT_TRUE(sawInk);
  }
}

}  // namespace
}  // namespace calligo
