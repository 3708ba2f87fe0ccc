// The compositor on hand-made paths (rectangles), so that every pixel is
// known without fonts: which layers are painted, where and in what order.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "platform/bitmap.h"
#include "platform/blur_effect.h"
#include "platform/graphics.h"
#include "platform/paint.h"
#include "platform/path.h"
#include "platform/raster/box_blur.h"
#include "reference_painter.h"
#include "render/picture.h"
#include "render/pixel_form.h"
#include "request/font_info.h"
#include "request/layout_info.h"
#include "request/style_info.h"

namespace calligo {
namespace {

using platform::RectF;

constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 36;
// Inside pixels of the rectangle are [14, 34) x [12, 22).
constexpr RectF kRect{14.0f, 12.0f, 20.0f, 10.0f};

uint32_t Alpha(uint32_t argb) { return argb >> 24; }

// A style with every layer switched off; rows switch on what they need.
StyleInfo BareStyle() {
  StyleInfo style;
  style.face.paint.enabled = 0;
  style.shadow.blur.SetRadius(0.0f);
  return style;
}

struct Composer {
  FontInfo font;
  LayoutInfo layout;
  RectF shape = kRect;

  // The picture of `shape` in `style` on a kWidth x kHeight canvas.
  render::Picture Picture(const StyleInfo& style) const {
    platform::Path path(platform::FillMode::Winding);
    path.AddRectangle(shape);
    render::LayerRequest request;
    request.width = kWidth;
    request.height = kHeight;
    request.canvasWidth = kWidth;
    request.canvasHeight = kHeight;
    request.fontSize = font.size;
    return render::ComposeLayers(path, request, style, layout.finalBlur.effect);
  }

  // Its premultiplied pixels.
  std::vector<uint32_t> Run(const StyleInfo& style) const {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0xDEADBEEFu);
    Picture(style).Write(reinterpret_cast<uint8_t*>(pixels.data()), kWidth * sizeof(uint32_t),
                         PixelForm::kPremultiplied);
    return pixels;
  }
};

bool AllTransparent(const std::vector<uint32_t>& pixels) {
  for (uint32_t p : pixels) {
    if (p != 0) return false;
  }
  return !pixels.empty();
}

uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
  return pixels[static_cast<size_t>(y) * kWidth + x];
}

bool InsideRect(int x, int y) { return x >= 14 && x < 34 && y >= 12 && y < 22; }

// Distance from the centre of pixel (x, y) to the rectangle's outline.
double DistanceToOutline(int x, int y) {
  const double px = x + 0.5, py = y + 0.5;
  const double l = kRect.x, t = kRect.y, r = kRect.Right(), b = kRect.Bottom();
  const double dx = std::max({l - px, 0.0, px - r});
  const double dy = std::max({t - py, 0.0, py - b});
  if (dx > 0 || dy > 0) return std::hypot(dx, dy);
  return std::min({px - l, r - px, py - t, b - py});
}

TEST(ComposeLayers, SwitchedOffOrEmptyLayersPaintNothing) {
  struct Case {
    const char* name;
    std::function<void(StyleInfo&, Composer&)> setUp;
  };
  const Case cases[] = {
      {"stroke enabled with width 0",
       [](StyleInfo& s, Composer&) { s.stroke.paint = {1, 0xFF0000FF, 0, 0, 0, {}}; }},
      {"outer stroke enabled with width 0",
       [](StyleInfo& s, Composer&) { s.outerStroke.paint = {1, 0xFF0000FF, 0, 0, 0, {}}; }},
      {"shadow enabled with width 0",
       [](StyleInfo& s, Composer&) { s.shadow.paint = {1, 0xFF0000FF, 0, 0, 0, {}}; }},
      {"hollow face",
       [](StyleInfo& s, Composer&) {
         s.face.paint.enabled = 1;
         s.face.hollow = 1;
       }},
      {"colour with alpha 0",
       [](StyleInfo& s, Composer&) {
         s.face.paint = {1, 0x00FF0000, 0, 0, 0, {}};
         s.stroke.paint = {1, 0x0000FF00, 0, 0, 20, {}};
       }},
      {"outer stroke radius larger than the canvas",
       [](StyleInfo& s, Composer&) {
         s.outerStroke.paint = {1, 0xFF0000FF, 0, 0, 20, {}};
         s.outerStroke.blur.SetRadius(100.0f);
       }},
      {"shadow offset beyond 32 bits",
       [](StyleInfo& s, Composer& c) {
         s.shadow.paint = {1, 0xFF0000FF, 0, 0, 300, {}};
         c.font.size = std::numeric_limits<int32_t>::max();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StyleInfo style = BareStyle();
    Composer composer;
    c.setUp(style, composer);
    EXPECT_TRUE(AllTransparent(composer.Run(style)));
  }
}

// Changes that must leave the picture exactly as it is without them: the
// gradient fields, and layers that cannot be painted next to a face that can.
TEST(ComposeLayers, ChangesThatLeaveThePictureAlone) {
  auto baseline = [] {
    StyleInfo s = BareStyle();
    s.face.paint = {1, 0xFFCC3300, 0, 0, 0, {}};
    s.stroke.paint = {1, 0xFF000000, 0, 0, 20, {}};
    s.shadow.paint = {1, 0x80000000, 0, 0, 20, {}};
    s.shadow.angle = 45;
    return s;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(StyleInfo&)> change;
  };
  const Case cases[] = {
      {"gradient fields on every layer",
       [](StyleInfo& s) {
         ColorStop stop{0.5f, 0xFF00FF00, 7, 7, 0.25f, 7, 7};
         for (PaintInfo* p : {&s.background.paint, &s.face.paint, &s.stroke.paint,
                              &s.outerStroke.paint, &s.shadow.paint}) {
           p->gradientMode = 2;
           p->gradientType = 3;
           p->stops = {stop, stop};
         }
         s.background.angle = 90;
         s.face.angle = 30;
         s.face.repeat = 5;
       }},
      {"gradient mode 1 on the face", [](StyleInfo& s) { s.face.paint.gradientMode = 1; }},
      {"face width", [](StyleInfo& s) { s.face.paint.width = 999; }},
      {"outer stroke radius 0", [&](StyleInfo& s) {
         s.outerStroke.paint = {1, 0xFF0000FF, 0, 0, 40, {}};
         s.outerStroke.blur.radius = 0.0f;
       }},
      {"outer stroke radius NaN", [&](StyleInfo& s) {
         s.outerStroke.paint = {1, 0xFF0000FF, 0, 0, 40, {}};
         s.outerStroke.blur.radius = nan;
       }},
      {"outer stroke radius negative", [&](StyleInfo& s) {
         s.outerStroke.paint = {1, 0xFF0000FF, 0, 0, 40, {}};
         s.outerStroke.blur.radius = -1.0f;
       }},
  };
  StyleInfo reference = baseline();
  const std::vector<uint32_t> expected = Composer{}.Run(reference);
  ASSERT_FALSE(AllTransparent(expected));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StyleInfo style = baseline();
    c.change(style);
    EXPECT_EQ(Composer{}.Run(style), expected);
  }
}

TEST(ComposeLayers, OpaqueFaceOverOpaqueStroke) {
  StyleInfo style = BareStyle();
  style.face.paint = {1, 0xFFFF0000, 0, 0, 0, {}};
  style.stroke.paint = {1, 0xFF0000FF, 0, 0, 20, {}};  // 6.667 px, 3.33 each side
  const std::vector<uint32_t> pixels = Composer{}.Run(style);
  ASSERT_FALSE(pixels.empty());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
      const uint32_t p = At(pixels, x, y);
      if (InsideRect(x, y)) {
        EXPECT_EQ(p, 0xFFFF0000u);
      } else if (DistanceToOutline(x, y) < 2.5) {
        EXPECT_EQ(p, 0xFF0000FFu);
      } else if (DistanceToOutline(x, y) > 4.5) {
        EXPECT_EQ(p, 0u);
      }
    }
  }
}

TEST(ComposeLayers, HalfTransparentFaceReadsBackExactly) {
  // Channels 0 and 255 stay exact through premultiplied storage at any alpha.
  constexpr uint32_t kColor = 0x80FF00FF;
  StyleInfo style = BareStyle();
  style.face.paint = {1, kColor, 0, 0, 0, {}};
  const render::Picture picture = Composer{}.Picture(style);
  std::vector<uint32_t> premultiplied(static_cast<size_t>(kWidth) * kHeight);
  std::vector<uint32_t> straight(premultiplied.size());
  picture.Write(reinterpret_cast<uint8_t*>(premultiplied.data()), kWidth * 4,
                PixelForm::kPremultiplied);
  picture.Write(reinterpret_cast<uint8_t*>(straight.data()), kWidth * 4, PixelForm::kStraight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
      EXPECT_EQ(straight[y * kWidth + x], InsideRect(x, y) ? kColor : 0x00FFFFFFu);
      EXPECT_EQ(premultiplied[y * kWidth + x], InsideRect(x, y) ? 0x80800080u : 0u);
    }
  }
}

TEST(ComposeLayers, ShadowAloneIsTheFaceShiftedByItsOffset) {
  struct Case {
    int32_t width;
    int32_t angle;
    int dx, dy;
  };
  const Case cases[] = {{20, 45, 4, 4}, {30, 135, -7, 7}, {20, 270, 0, -6}, {15, -45, 3, -3}};
  constexpr uint32_t kColor = 0xC0306090;
  Composer composer;
  composer.shape = {14.3f, 12.6f, 15.5f, 7.2f};  // anti-aliased edges
  StyleInfo faceOnly = BareStyle();
  faceOnly.face.paint = {1, kColor, 0, 0, 0, {}};
  const std::vector<uint32_t> face = composer.Run(faceOnly);
  ASSERT_FALSE(AllTransparent(face));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "width " << c.width << " angle " << c.angle);
    StyleInfo style = BareStyle();
    style.shadow.paint = {1, kColor, 0, 0, c.width, {}};
    style.shadow.angle = c.angle;
    const std::vector<uint32_t> shadow = composer.Run(style);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int sx = x - c.dx, sy = y - c.dy;
        const bool onCanvas = sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight;
        ASSERT_EQ(At(shadow, x, y), onCanvas ? At(face, sx, sy) : 0u)
            << "pixel " << x << "," << y;
      }
    }
  }
}

// The shadow painted, blurred and drawn on a whole canvas-sized bitmap, built
// straight from the platform: what the compositor must reproduce.
std::vector<uint32_t> ReferenceShadow(const RectF& shape, uint32_t color, int dx, int dy,
                                      float radius) {
  auto layer = platform::Bitmap::Create(kWidth, kHeight);
  auto target = platform::Bitmap::Create(kWidth, kHeight);
  if (!layer || !target) return {};
  platform::Graphics layerGraphics = platform::Graphics::FromImage(&*layer);
  layerGraphics.SetSmoothingMode(platform::SmoothingMode::AntiAlias);
  platform::Path path(platform::FillMode::Winding);
  path.AddRectangle(shape);
  layerGraphics.FillPath(platform::SolidBrush(color), path);
  platform::BlurEffect blur;
  blur.SetParameters(radius, true);
  blur.Apply(*layer);
  platform::Graphics::FromImage(&*target).DrawImage(
      *layer, {static_cast<float>(dx), static_cast<float>(dy), kWidth, kHeight},
      {0, 0, kWidth, kHeight});
  return {target->Pixels(), target->Pixels() + kWidth * kHeight};
}

// Largest difference of any channel between two premultiplied pictures.
int WorstChannel(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int x = static_cast<int>((a[i] >> shift) & 0xFF);
      const int y = static_cast<int>((b[i] >> shift) & 0xFF);
      worst = std::max(worst, std::abs(x - y));
    }
  }
  return a.size() == b.size() ? worst : 256;
}

// The same three box passes as the blur, in doubles on the exact coverage of
// an opaque fill: the shadow's coverage without any rounding on the way.
std::vector<double> ExactShadowCoverage(const RectF& shape, float radius) {
  auto opaque = platform::Bitmap::Create(kWidth, kHeight);
  platform::Graphics g = platform::Graphics::FromImage(&*opaque);
  platform::Path path(platform::FillMode::Winding);
  path.AddRectangle(shape);
  g.FillPath(platform::SolidBrush(0xFF000000), path);
  const platform::raster::ExtendedBox box = platform::raster::BoxForSigma(0.5 * radius, 3);
  // Transparent outside: the passes spread paint beyond the edges, and later
  // passes carry some of it back, so they run on a grid padded by their reach.
  const int pad = 3 * (box.inner + 1);
  const int w = kWidth + 2 * pad, h = kHeight + 2 * pad;
  std::vector<double> v(static_cast<size_t>(w) * h, 0.0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      v[(y + pad) * w + x + pad] = opaque->Pixels()[y * kWidth + x] >> 24;
    }
  }
  const auto pass = [&](int n, auto&& at) {
    std::vector<double> in(n), out(n);
    for (int i = 0; i < n; ++i) in[i] = at(i);
    for (int i = 0; i < n; ++i) {
      double sum = 0;
      for (int k = -box.inner - 1; k <= box.inner + 1; ++k) {
        if (i + k < 0 || i + k >= n) continue;
        const bool outer = k == -box.inner - 1 || k == box.inner + 1;
        sum += in[i + k] * (outer ? box.outerWeight : box.innerWeight);
      }
      out[i] = sum;
    }
    return out;
  };
  for (int y = 0; y < h; ++y) {
    for (int p = 0; p < 3; ++p) {
      const auto out = pass(w, [&](int x) { return v[y * w + x]; });
      for (int x = 0; x < w; ++x) v[y * w + x] = out[x];
    }
  }
  for (int x = 0; x < w; ++x) {
    for (int p = 0; p < 3; ++p) {
      const auto out = pass(h, [&](int y) { return v[y * w + x]; });
      for (int y = 0; y < h; ++y) v[y * w + x] = out[y];
    }
  }
  std::vector<double> cropped(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) cropped[y * kWidth + x] = v[(y + pad) * w + x + pad];
  }
  return cropped;
}

// The shadow is the fill's coverage blurred on one channel and kept in 8.8
// fixed point, and rounds to whole levels only once, when the colour meets
// the coverage; painting the colour first, as the whole-bitmap reference
// does, rounds the colour times the coverage before the blur and once more
// between its row and column passes. So the two may differ by one level, and
// the coverage road is the one that lands on the exact value: against the
// blur computed in doubles it is off only where that value lies within a
// hair of half a level, the reference far more often.
TEST(ComposeLayers, BlurredShadowWithinOneLevelOfTheWholeBitmapReference) {
  struct Case {
    RectF shape;
    int32_t width;  // at font size 100
    int32_t angle;
    int dx, dy;
    float radius;
  };
  const Case cases[] = {
      {{14.3f, 12.6f, 15.5f, 7.2f}, 20, 45, 4, 4, 1.0f},
      {{14.3f, 12.6f, 15.5f, 7.2f}, 20, 45, 4, 4, 2.5f},
      {{14.3f, 12.6f, 15.5f, 7.2f}, 30, 135, -7, 7, 6.0f},
      {{1.5f, 1.5f, 10.0f, 8.0f}, 20, 0, 6, 0, 4.0f},       // spills over the top edge
      {{30.0f, 20.0f, 15.0f, 10.0f}, 60, 0, 20, 0, 3.0f},   // lands half off the right
      {{30.0f, 20.0f, 15.0f, 10.0f}, 300, 180, -100, 0, 5.0f},  // lands off the left
  };
  for (uint32_t color : {0x80102030u, 0xC0306090u, 0xFF2080F0u}) {
    int offOracle = 0, referenceOffOracle = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << std::hex << color << std::dec << " angle " << c.angle
                                      << " radius " << c.radius);
      StyleInfo style = BareStyle();
      style.shadow.paint = {1, color, 0, 0, c.width, {}};
      style.shadow.angle = c.angle;
      style.shadow.blur.SetRadius(c.radius);
      Composer composer;
      composer.shape = c.shape;
      const std::vector<uint32_t> got = composer.Run(style);
      const std::vector<uint32_t> reference =
          ReferenceShadow(c.shape, color, c.dx, c.dy, c.radius);
      EXPECT_LE(WorstChannel(got, reference), 1);

      const std::vector<double> exact = ExactShadowCoverage(c.shape, c.radius);
      const uint32_t premultiplied = platform::Premultiply(color);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const int sx = x - c.dx, sy = y - c.dy;
          const double m =
              sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight ? exact[sy * kWidth + sx] : 0.0;
          for (int shift = 0; shift < 32; shift += 8) {
            const double want = ((premultiplied >> shift) & 0xFF) * m / 255.0;
            const int rounded = static_cast<int>(std::floor(want + 0.5));
            const int g = static_cast<int>((At(got, x, y) >> shift) & 0xFF);
            const int r = static_cast<int>((At(reference, x, y) >> shift) & 0xFF);
            ASSERT_LE(std::abs(g - rounded), 1) << "pixel " << x << "," << y;
            offOracle += g != rounded && std::abs(want - std::floor(want) - 0.5) > 0.05;
            referenceOffOracle += r != rounded;
          }
        }
      }
    }
    SCOPED_TRACE(::testing::Message() << std::hex << color);
    EXPECT_EQ(offOracle, 0);
    EXPECT_GT(referenceOffOracle, 0);
  }
}

// Each layer blends over the ones below as if drawn on its own: the shadow
// with the outer stroke over it is the shadow alone with the outer stroke
// alone drawn over it.
TEST(ComposeLayers, ShadowAndOuterStrokeBlendAsSeparateDraws) {
  constexpr uint32_t kShadow = 0x80102030;
  constexpr uint32_t kOuter = 0xFF2040A0;
  for (float radius : {1.0f, 2.0f}) {
    SCOPED_TRACE(radius);
    StyleInfo both = BareStyle();
    both.shadow.paint = {1, kShadow, 0, 0, 20, {}};
    both.shadow.angle = 45;
    both.shadow.blur.SetRadius(2.0f);
    both.outerStroke.paint = {1, kOuter, 0, 0, 20, {}};
    both.outerStroke.blur.SetRadius(radius);
    StyleInfo shadowOnly = BareStyle();
    shadowOnly.shadow.paint = both.shadow.paint;
    shadowOnly.shadow.angle = 45;
    shadowOnly.shadow.blur.SetRadius(2.0f);
    StyleInfo outerOnly = BareStyle();
    outerOnly.outerStroke.paint = both.outerStroke.paint;
    outerOnly.outerStroke.blur.SetRadius(radius);

    auto expected = platform::Bitmap::Create(kWidth, kHeight);
    auto outer = platform::Bitmap::Create(kWidth, kHeight);
    ASSERT_TRUE(expected && outer);
    const std::vector<uint32_t> shadow = Composer{}.Run(shadowOnly);
    const std::vector<uint32_t> stroke = Composer{}.Run(outerOnly);
    ASSERT_FALSE(AllTransparent(shadow));
    ASSERT_FALSE(AllTransparent(stroke));
    std::copy(shadow.begin(), shadow.end(), expected->Pixels());
    std::copy(stroke.begin(), stroke.end(), outer->Pixels());
    platform::Graphics::FromImage(&*expected).DrawImage(*outer, {0, 0, kWidth, kHeight},
                                                        {0, 0, kWidth, kHeight});
    EXPECT_EQ(Composer{}.Run(both),
              std::vector<uint32_t>(expected->Pixels(), expected->Pixels() + kWidth * kHeight));
  }
}

// The outer stroke stretched as coverage against the colour stroked on the
// reduced bitmap and stretched by the resampler: one level apart at most, the
// difference of rounding the colour before or after the filter.
TEST(ComposeLayers, OuterStrokeWithinOneLevelOfTheStretchedColour) {
  for (uint32_t color : {0xFFFFD040u, 0xC040A0FFu, 0xFF000000u}) {
    for (float radius : {1.5f, 2.0f, 3.0f}) {
      SCOPED_TRACE(::testing::Message() << std::hex << color << std::dec << " radius " << radius);
      StyleInfo style = BareStyle();
      style.outerStroke.paint = {1, color, 0, 0, 40, {}};
      style.outerStroke.blur.SetRadius(radius);
      const std::vector<uint32_t> got = Composer{}.Run(style);

      const int32_t w = static_cast<int32_t>(kWidth / radius);
      const int32_t h = static_cast<int32_t>(kHeight / radius);
      auto reduced = platform::Bitmap::Create(w, h);
      auto want = platform::Bitmap::Create(kWidth, kHeight);
      ASSERT_TRUE(reduced && want);
      platform::Graphics g = platform::Graphics::FromImage(&*reduced);
      g.SetWorldTransform(platform::Matrix::Scale(1.0f / radius, 1.0f / radius));
      platform::Path path(platform::FillMode::Winding);
      path.AddRectangle(kRect);
      platform::Pen pen(color, 40 * 100 / 300.0f);
      pen.SetLineJoin(platform::LineJoin::Round);
      g.DrawPath(pen, path);
      platform::Graphics::FromImage(&*want).DrawImage(
          *reduced, {0, 0, kWidth, kHeight},
          {0, 0, static_cast<float>(w), static_cast<float>(h)});
      EXPECT_LE(WorstChannel(got, std::vector<uint32_t>(want->Pixels(),
                                                         want->Pixels() + kWidth * kHeight)),
                1);
    }
  }
}

TEST(ComposeLayers, OuterStrokeRadiusOneIsTheStrokeDrawnOneToOne) {
  StyleInfo strokeOnly = BareStyle();
  strokeOnly.stroke.paint = {1, 0xFF2040A0, 0, 0, 20, {}};
  StyleInfo outerOnly = BareStyle();
  outerOnly.outerStroke.paint = strokeOnly.stroke.paint;
  outerOnly.outerStroke.blur.SetRadius(1.0f);
  const std::vector<uint32_t> stroke = Composer{}.Run(strokeOnly);
  ASSERT_FALSE(AllTransparent(stroke));
  EXPECT_EQ(Composer{}.Run(outerOnly), stroke);

  // Radius 2: drawn at half size and stretched back, softer but in place.
  outerOnly.outerStroke.blur.SetRadius(2.0f);
  const std::vector<uint32_t> soft = Composer{}.Run(outerOnly);
  EXPECT_NE(soft, stroke);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
      const double d = DistanceToOutline(x, y);
      if (d < 1.0) {
        EXPECT_GT(Alpha(At(soft, x, y)), 128u);
      }
      if (d > 9.0) {
        EXPECT_EQ(At(soft, x, y), 0u);
      }
    }
  }
}

TEST(ComposeLayers, FinalBlurKeepsTotalAlphaAndSpreadsIt) {
  StyleInfo style = BareStyle();
  style.face.paint = {1, 0xFF000000, 0, 0, 0, {}};
  Composer sharp;
  const std::vector<uint32_t> before = sharp.Run(style);
  Composer blurred;
  blurred.layout.finalBlur.SetRadius(4.0f);
  const std::vector<uint32_t> after = blurred.Run(style);

  auto total = [](const std::vector<uint32_t>& pixels) {
    double sum = 0;
    for (uint32_t p : pixels) sum += Alpha(p);
    return sum;
  };
  auto covered = [](const std::vector<uint32_t>& pixels) {
    int n = 0;
    for (uint32_t p : pixels) n += Alpha(p) != 0;
    return n;
  };
  EXPECT_EQ(total(before), 200.0 * 255.0);
  EXPECT_NEAR(total(after), total(before), 0.01 * total(before));
  EXPECT_GT(covered(after), covered(before) + 100);
  EXPECT_GT(Alpha(At(after, 24, 10)), 0u);  // two pixels above the rectangle
  EXPECT_LT(Alpha(At(after, 14, 12)), 255u);  // its corner

  // A blur radius the effect refuses leaves it at its earlier radius, 0.
  Composer refused;
  refused.layout.finalBlur.SetRadius(300.0f);
  EXPECT_EQ(refused.Run(style), before);
}

TEST(ComposeLayers, BackgroundAloneFillsEveryPixel) {
  StyleInfo style = BareStyle();
  style.background.paint = {1, 0xFF336699, 0, 0, 0, {}};
  const std::vector<uint32_t> pixels = Composer{}.Run(style);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
  for (uint32_t p : pixels) ASSERT_EQ(p, 0xFF336699u);
}

// Pen widths far beyond the canvas, from products that overflow 32 bits,
// cover the whole canvas in the stroke's colour.
TEST(ComposeLayers, HugePensCoverTheCanvas) {
  for (int32_t size : {100000, std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(size);
    StyleInfo style = BareStyle();
    style.stroke.paint = {1, 0xFF00FF00, 0, 0, std::numeric_limits<int32_t>::max(), {}};
    style.outerStroke.paint = style.stroke.paint;
    Composer composer;
    composer.font.size = size;
    const std::vector<uint32_t> pixels = composer.Run(style);
    ASSERT_FALSE(pixels.empty());
    for (uint32_t p : pixels) ASSERT_EQ(p, 0xFF00FF00u);
  }
}

// An empty text path still gets its background.
TEST(ComposeLayers, EmptyPathPaintsTheBackgroundOnly) {
  StyleInfo style = BareStyle();
  style.background.paint.enabled = 1;
  style.face.paint.enabled = 1;
  style.stroke.paint = {1, 0xFF0000FF, 0, 0, 20, {}};
  render::LayerRequest request;
  request.width = kWidth;
  request.height = kHeight;
  request.canvasWidth = kWidth / 2;
  request.canvasHeight = kHeight;
  request.fontSize = 100;
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0xDEADBEEFu);
  render::ComposeLayers(platform::Path(), request, style, platform::BlurEffect())
      .Write(reinterpret_cast<uint8_t*>(pixels.data()), kWidth * 4, PixelForm::kPremultiplied);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(At(pixels, x, y), x < kWidth / 2 ? 0xFF000000u : 0u) << x << "," << y;
    }
  }
}

// The background, the stroke and the face give exactly the pixels of the
// reference painter, which paints them in turn onto a bitmap.
TEST(ComposeLayers, SolidLayersMatchTheReferencePainter) {
  struct Case {
    const char* name;
    uint32_t background, stroke, face;
    int32_t strokeWidth;
  };
  const Case cases[] = {
      {"opaque", 0xFFF0F0F0, 0xFF0000FF, 0xFFFF0000, 20},
      {"half transparent", 0x40FFFFFF, 0x800000FF, 0xC0E03020, 35},
      {"no background", 0, 0xFF102030, 0x80FFFF00, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StyleInfo style = BareStyle();
    style.background.paint = {c.background != 0 ? 1 : 0, c.background, 0, 0, 0, {}};
    style.stroke.paint = {1, c.stroke, 0, 0, c.strokeWidth, {}};
    style.face.paint = {1, c.face, 0, 0, 0, {}};
    Composer composer;
    composer.shape = {13.3f, 11.6f, 20.5f, 10.7f};
    platform::Path path(platform::FillMode::Winding);
    path.AddRectangle(composer.shape);
    const std::vector<uint32_t> want =
        testing::PaintSolidLayers(path, style, composer.font.size, kWidth, kHeight);
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(composer.Run(style) == want);
  }
}

}  // namespace
}  // namespace calligo
