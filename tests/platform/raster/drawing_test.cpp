// Bitmaps, colour conversion, solid painting and the failure paths of drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "platform/bitmap.h"
#include "platform/blur_effect.h"
#include "platform/graphics.h"
#include "platform/paint.h"
#include "platform/path.h"

namespace calligo::platform {
namespace {

std::vector<uint32_t> Straight(const Bitmap& b) {
  std::vector<uint32_t> out(size_t(b.Width()) * b.Height());
  b.CopyStraightArgb(reinterpret_cast<uint8_t*>(out.data()), size_t(b.Width()) * 4);
  return out;
}

Path Rect(float x, float y, float w, float h, FillMode mode = FillMode::Alternate) {
  Path p(mode);
  p.AddRectangle({x, y, w, h});
  return p;
}

TEST(Bitmap, CreateRefusesBadSizes) {
  const struct {
    int32_t w, h;
    bool ok;
  } cases[] = {
      {1, 1, true},       {300, 7, true},     {0, 5, false},
      {5, 0, false},      {-3, 4, false},     {16384, 16385, false},
      {(1 << 28) + 1, 1, false}, {std::numeric_limits<int32_t>::max(), 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
    EXPECT_EQ(Bitmap::Create(c.w, c.h).has_value(), c.ok);
  }
}

TEST(Bitmap, StartsTransparentAndReadsOutStraightAlpha) {
  std::optional<Bitmap> b = Bitmap::Create(3, 2);
  ASSERT_TRUE(b);
  for (uint32_t v : Straight(*b)) EXPECT_EQ(v, 0x00FFFFFFu);
  BitmapData data;
  ASSERT_EQ(b->LockBits(&data), Status::Ok);
  EXPECT_EQ(data.width, 3);
  EXPECT_EQ(data.stride, 12);
  EXPECT_EQ(data.scan0[5], 0x00FFFFFFu);
  EXPECT_EQ(b->LockBits(&data), Status::WrongState);
  EXPECT_EQ(b->LastStatus(), Status::WrongState);
  EXPECT_EQ(b->UnlockBits(), Status::Ok);
  EXPECT_EQ(b->UnlockBits(), Status::WrongState);
}

TEST(Bitmap, ClearStoresPremultipliedAndReadsBackStraight) {
  const struct {
    uint32_t clear, premultiplied, straight;
  } cases[] = {
      {0x80FF8000, 0x80804000, 0x80FF8000},
      {0xFF123456, 0xFF123456, 0xFF123456},
      {0x00FFFFFF, 0x00000000, 0x00FFFFFF},
      {0x00123456, 0x00000000, 0x00FFFFFF},
      {0x01FFFFFF, 0x01010101, 0x01FFFFFF},
  };
  std::optional<Bitmap> b = Bitmap::Create(2, 2);
  Graphics g = Graphics::FromImage(&*b);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.clear);
    ASSERT_EQ(g.Clear(c.clear), Status::Ok);
    EXPECT_EQ(b->Pixels()[3], c.premultiplied);
    EXPECT_EQ(Straight(*b)[3], c.straight);
  }
}

TEST(Painting, FillBlendsSourceOverOnce) {
  std::optional<Bitmap> b = Bitmap::Create(40, 20);
  Graphics g = Graphics::FromImage(&*b);
  g.Clear(0xFF0000FF);
  // Two overlapping rectangles in one path: the overlap is painted once.
  Path p = Rect(2, 2, 20, 10, FillMode::Winding);
  p.AddRectangle({12, 2, 20, 10});
  ASSERT_EQ(g.FillPath(SolidBrush(0x80FF0000), p), Status::Ok);
  // 0x80 red over opaque blue: red 128, blue 255 * 127 / 255.
  const uint32_t expected = 0xFF80007F;
  EXPECT_EQ(b->Pixels()[5 * 40 + 5], expected);    // first rectangle only
  EXPECT_EQ(b->Pixels()[5 * 40 + 15], expected);   // overlap
  EXPECT_EQ(b->Pixels()[5 * 40 + 35], 0xFF0000FFu);  // outside
  EXPECT_EQ(b->Pixels()[15 * 40 + 5], 0xFF0000FFu);
}

TEST(Painting, HalfCoveredPixelsGetHalfTheColour) {
  std::optional<Bitmap> b = Bitmap::Create(10, 10);
  Graphics g = Graphics::FromImage(&*b);
  ASSERT_EQ(g.FillPath(SolidBrush(0xFFFFFFFF), Rect(2.5f, 2, 5, 6)), Status::Ok);
  EXPECT_EQ(b->Pixels()[4 * 10 + 2], 0x80808080u);
  EXPECT_EQ(b->Pixels()[4 * 10 + 3], 0xFFFFFFFFu);
  EXPECT_EQ(b->Pixels()[4 * 10 + 7], 0x80808080u);
  EXPECT_EQ(b->Pixels()[4 * 10 + 8], 0u);
}

TEST(Painting, OpenFigureStrokeHasFlatEnds) {
  std::optional<Bitmap> stroked = Bitmap::Create(60, 20);
  std::optional<Bitmap> filled = Bitmap::Create(60, 20);
  Graphics gs = Graphics::FromImage(&*stroked);
  Graphics gf = Graphics::FromImage(&*filled);
  Path line;
  line.MoveTo({10.5f, 10});
  line.LineTo({50.25f, 10});
  Pen pen(0xFF000000, 4.5f);
  pen.SetLineJoin(LineJoin::Round);
  ASSERT_EQ(gs.DrawPath(pen, line), Status::Ok);
  gf.FillPath(SolidBrush(0xFF000000), Rect(10.5f, 7.75f, 39.75f, 4.5f));
  for (int i = 0; i < 60 * 20; ++i) {
    ASSERT_NEAR(int(stroked->Pixels()[i] >> 24), int(filled->Pixels()[i] >> 24), 1) << i;
  }
}

TEST(Painting, TransformScalesFillAndStroke) {
  std::optional<Bitmap> b = Bitmap::Create(40, 40);
  Graphics g = Graphics::FromImage(&*b);
  ASSERT_EQ(g.SetWorldTransform(Matrix::Scale(0.5f, 0.5f)), Status::Ok);
  ASSERT_EQ(g.FillPath(SolidBrush(0xFF000000), Rect(20, 20, 40, 40)), Status::Ok);
  EXPECT_EQ(b->Pixels()[9 * 40 + 9], 0u);
  EXPECT_EQ(b->Pixels()[10 * 40 + 10], 0xFF000000u);
  EXPECT_EQ(b->Pixels()[29 * 40 + 29], 0xFF000000u);
  EXPECT_EQ(b->Pixels()[30 * 40 + 30], 0u);
  g.Clear(0);
  Pen pen(0xFF000000, 8);  // 4 pixels after the transform
  ASSERT_EQ(g.DrawPath(pen, Rect(20, 20, 40, 40)), Status::Ok);
  EXPECT_EQ(b->Pixels()[20 * 40 + 8], 0xFF000000u);
  EXPECT_EQ(b->Pixels()[20 * 40 + 7], 0u);
  EXPECT_EQ(b->Pixels()[20 * 40 + 12], 0u);
}

TEST(Painting, BadInputDrawsNothingAndNeverCrashes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::optional<Bitmap> b = Bitmap::Create(32, 32);
  Graphics g = Graphics::FromImage(&*b);

  // Non-finite figures are skipped; the finite one in the same path is drawn.
  const PointF bad[] = {{nan, 3}, {3, inf}, {-inf, -inf}, {1e30f, 1e30f}};
  for (PointF q : bad) {
    SCOPED_TRACE(::testing::Message() << q.x << ", " << q.y);
    g.Clear(0);
    Path p(FillMode::Winding);
    p.MoveTo({1, 1});
    p.CubicTo(q, {30, 2}, {30, 30});
    p.LineTo(q);
    p.Close();
    p.AddRectangle({4, 4, 8, 8});
    EXPECT_EQ(g.FillPath(SolidBrush(0xFF000000), p), Status::Ok);
    EXPECT_EQ(b->Pixels()[8 * 32 + 8], 0xFF000000u);
    Pen pen(0xFF000000, 3);
    EXPECT_EQ(g.DrawPath(pen, p), Status::Ok);
  }

  // Huge but finite geometry is clipped, not walked pixel by pixel.
  g.Clear(0);
  Path huge(FillMode::Winding);
  huge.MoveTo({-3e7f, -2e7f});
  huge.CubicTo({4e7f, -3e7f}, {5e7f, 6e7f}, {-2e7f, 3e7f});
  huge.Close();
  EXPECT_EQ(g.FillPath(SolidBrush(0xFF000000), huge), Status::Ok);
  EXPECT_EQ(b->Pixels()[16 * 32 + 16], 0xFF000000u);
  Pen wide(0xFF000000, 1e6f);
  EXPECT_EQ(g.DrawPath(wide, Rect(10, 10, 5, 5)), Status::Ok);

  // Refused pens and matrices leave the bitmap alone.
  g.Clear(0);
  for (float w : {0.0f, -2.0f, nan, inf}) {
    Pen pen(0xFF000000, w);
    EXPECT_EQ(g.DrawPath(pen, Rect(4, 4, 8, 8)), Status::InvalidParameter);
  }
  EXPECT_EQ(g.SetWorldTransform({nan, 0, 0, 1, 0, 0}), Status::InvalidParameter);
  EXPECT_EQ(g.WorldTransform(), Matrix::Identity());
  ASSERT_EQ(g.SetWorldTransform({1e30f, 0, 0, 1e30f, 0, 0}), Status::Ok);
  EXPECT_EQ(g.FillPath(SolidBrush(0xFF000000), Rect(1, 1, 1e10f, 1e10f)), Status::Ok);
  ASSERT_EQ(g.SetWorldTransform({0, 0, 0, 0, 5, 5}), Status::Ok);
  EXPECT_EQ(g.FillPath(SolidBrush(0xFF000000), Rect(1, 1, 8, 8)), Status::Ok);
  Pen pen(0xFF000000, 2);
  EXPECT_EQ(g.DrawPath(pen, Rect(1, 1, 8, 8)), Status::Ok);
  for (uint32_t v : Straight(*b)) ASSERT_EQ(v, 0x00FFFFFFu);
}

// Random paths, transforms, pens and image rectangles mixing NaN, infinity,
// huge and tiny numbers: every call returns, quickly, without touching
// memory it does not own (the sanitizer build watches the latter).
TEST(Painting, RandomHostileInputIsHarmless) {
  const uint32_t seed = 7771;
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  const auto coord = [&]() -> float {
    switch (rng() % 12) {
      case 0: return std::numeric_limits<float>::quiet_NaN();
      case 1: return std::numeric_limits<float>::infinity();
      case 2: return -1e30f;
      case 3: return 1e30f;
      case 4: return float(rng() % 2000) * 1e-7f;
      case 5: return -float(rng() % 100000);
      default: return float(int(rng() % 400) - 100) + float(rng() % 1000) / 1000.0f;
    }
  };
  for (int it = 0; it < 300; ++it) {
    std::optional<Bitmap> b = Bitmap::Create(1 + int(rng() % 120), 1 + int(rng() % 90));
    Graphics g = Graphics::FromImage(&*b);
    Path p(rng() % 2 ? FillMode::Winding : FillMode::Alternate);
    for (int i = int(rng() % 12); i > 0; --i) {
      switch (rng() % 5) {
        case 0: p.MoveTo({coord(), coord()}); break;
        case 1: p.LineTo({coord(), coord()}); break;
        case 2: p.QuadTo({coord(), coord()}, {coord(), coord()}); break;
        case 3: p.CubicTo({coord(), coord()}, {coord(), coord()}, {coord(), coord()}); break;
        default: p.Close(); break;
      }
    }
    if (rng() % 3 == 0) g.SetWorldTransform({coord() / 50, coord() / 200, coord() / 200, coord() / 50, coord(), coord()});
    g.FillPath(SolidBrush(uint32_t(rng())), p);
    Pen pen(uint32_t(rng()), rng() % 4 == 0 ? coord() : float(rng() % 300) / 10.0f);
    pen.SetLineJoin(LineJoin(rng() % 3));
    g.DrawPath(pen, p);
    std::optional<Bitmap> img = Bitmap::Create(1 + int(rng() % 50), 1 + int(rng() % 50));
    g.DrawImage(*img, {coord(), coord(), coord(), coord()}, {coord() / 10, coord() / 10, coord(), coord()});
    BlurEffect blur;
    blur.SetParameters(float(rng() % 600) / 10.0f, rng() % 2 == 0);
    blur.Apply(*b);
    // Whatever was drawn is still valid premultiplied colour.
    for (int i = 0; i < b->Width() * b->Height(); ++i) {
      const uint32_t v = b->Pixels()[i], a = v >> 24;
      ASSERT_TRUE(((v >> 16) & 0xFF) <= a && ((v >> 8) & 0xFF) <= a && (v & 0xFF) <= a) << it;
    }
  }
}

TEST(Painting, InertGraphicsRefusesEveryDrawingCall) {
  Graphics g = Graphics::ForMeasuring();
  std::optional<Bitmap> img = Bitmap::Create(2, 2);
  Pen pen(0xFF000000, 2);
  EXPECT_EQ(g.Clear(0xFFFFFFFF), Status::WrongState);
  EXPECT_EQ(g.FillPath(SolidBrush(0xFF000000), Rect(0, 0, 1, 1)), Status::WrongState);
  EXPECT_EQ(g.DrawPath(pen, Rect(0, 0, 1, 1)), Status::WrongState);
  EXPECT_EQ(g.DrawImage(*img, {0, 0, 2, 2}, {0, 0, 2, 2}), Status::WrongState);
  EXPECT_EQ(g.LastStatus(), Status::WrongState);
  // Settings are still kept.
  EXPECT_EQ(g.SetSmoothingMode(SmoothingMode::AntiAlias), Status::Ok);
  EXPECT_EQ(g.GetSmoothingMode(), SmoothingMode::AntiAlias);
  EXPECT_EQ(g.SetInterpolationMode(InterpolationMode::HighQualityBicubic), Status::Ok);
  EXPECT_EQ(g.GetInterpolationMode(), InterpolationMode::HighQualityBicubic);
  EXPECT_EQ(g.SetTextRenderingHint(TextRenderingHint::AntiAlias), Status::Ok);
  EXPECT_EQ(g.GetTextRenderingHint(), TextRenderingHint::AntiAlias);
}

}  // namespace
}  // namespace calligo::platform
