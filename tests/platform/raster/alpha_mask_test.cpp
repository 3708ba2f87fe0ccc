// The coverage-mask road against the ARGB road it stands in for: fill, blur,
// then a 1:1 blend at an offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "platform/alpha_mask.h"
#include "platform/bitmap.h"
#include "platform/blur_effect.h"
#include "platform/graphics.h"
#include "platform/paint.h"
#include "platform/path.h"
#include "test_shapes.h"

namespace calligo::platform {
namespace {

Path Shapes(FillMode mode) {
  Path p(mode);
  testing::AddStar(p, 30, 28, 22);
  testing::AddEllipse(p, 45, 30, 18, 12, true);
  testing::AddLetterP(p, 55, 8, 40);
  return p;
}

Bitmap Background(int w, int h) {
  std::mt19937 rng(77);
  Bitmap b = *Bitmap::Create(w, h);
  for (int i = 0; i < w * h; ++i) {
    const uint32_t a = (i % 3 == 0) ? 0 : rng() % 256;
    const auto c = [&] { return a == 0 ? 0u : rng() % (a + 1); };
    b.Pixels()[i] = (a << 24) | (c() << 16) | (c() << 8) | c();
  }
  return b;
}

struct Diff {
  int worst = 0;       // over all channels
  int worstAlpha = 0;
  double mean = 0;     // over all channels of all pixels
};

Diff Compare(const Bitmap& a, const Bitmap& b) {
  Diff d;
  const int n = a.Width() * a.Height();
  for (int i = 0; i < n; ++i) {
    for (int ch = 0; ch < 4; ++ch) {
      const int x = int((a.Pixels()[i] >> (8 * ch)) & 0xFF);
      const int y = int((b.Pixels()[i] >> (8 * ch)) & 0xFF);
      d.worst = std::max(d.worst, std::abs(x - y));
      if (ch == 3) d.worstAlpha = std::max(d.worstAlpha, std::abs(x - y));
      d.mean += std::abs(x - y);
    }
  }
  d.mean /= 4.0 * n;
  return d;
}

TEST(AlphaMask, CreateChecksTheSizeAndStartsEmpty) {
  EXPECT_FALSE(AlphaMask::Create(0, 5));
  EXPECT_FALSE(AlphaMask::Create(5, -1));
  EXPECT_FALSE(AlphaMask::Create(1 << 15, 1 << 14));
  std::optional<AlphaMask> m = AlphaMask::Create(7, 3);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Width(), 7);
  EXPECT_EQ(m->Height(), 3);
  EXPECT_TRUE(std::all_of(m->Data(), m->Data() + 21, [](uint8_t v) { return v == 0; }));
}

TEST(AlphaMask, FillGivesTheAlphaOfAnOpaqueFill) {
  const Matrix worlds[] = {Matrix::Identity(), Matrix::Scale(1.3f, 0.8f).After(Matrix::Translate(3.25f, -2.5f))};
  for (FillMode mode : {FillMode::Alternate, FillMode::Winding}) {
    for (const Matrix& world : worlds) {
      SCOPED_TRACE(int(mode));
      const Path path = Shapes(mode);
      Path second(mode);
      testing::AddEllipse(second, 40, 35, 25, 9);
      Bitmap bmp = *Bitmap::Create(101, 67);
      Graphics g = Graphics::FromImage(&bmp);
      ASSERT_EQ(g.SetWorldTransform(world), Status::Ok);
      ASSERT_EQ(g.FillPath(SolidBrush(0xFF123456), path), Status::Ok);
      ASSERT_EQ(g.FillPath(SolidBrush(0xFF123456), second), Status::Ok);
      AlphaMask mask = *AlphaMask::Create(101, 67);
      ASSERT_EQ(FillPathMask(mask, path, world), Status::Ok);
      ASSERT_EQ(FillPathMask(mask, second, world), Status::Ok);
      for (int i = 0; i < 101 * 67; ++i) ASSERT_EQ(mask.Data()[i], bmp.Pixels()[i] >> 24) << i;
    }
  }
}

TEST(AlphaMask, BlurAndCompositeMatchTheArgbRoad) {
  constexpr int kW = 96, kH = 64, kTW = 120, kTH = 90;
  const struct {
    uint32_t argb;
    float radius;
    bool expand;
    int dx, dy;
  } cases[] = {
      {0xFF2040C0, 0, true, 5, 7},     {0xFF2040C0, 3, true, 10, 12},
      {0x80F0C020, 6.5f, true, -20, 40}, {0xC0FF0000, 12, false, 60, -15},
      {0x40000000, 41, true, 0, 0},    {0xFF00FF80, 2, false, 200, 3},
  };
  const Path path = Shapes(FillMode::Winding);
  const Matrix world = Matrix::Translate(4.5f, 3.25f);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.argb << std::dec << " r " << c.radius);
    BlurEffect blur;
    ASSERT_EQ(blur.SetParameters(c.radius, c.expand), Status::Ok);

    Bitmap layer = *Bitmap::Create(kW, kH);
    Graphics lg = Graphics::FromImage(&layer);
    ASSERT_EQ(lg.SetWorldTransform(world), Status::Ok);
    ASSERT_EQ(lg.FillPath(SolidBrush(c.argb), path), Status::Ok);
    ASSERT_EQ(blur.Apply(layer), Status::Ok);
    AlphaMask mask = *AlphaMask::Create(kW, kH);
    ASSERT_EQ(FillPathMask(mask, path, world), Status::Ok);
    ASSERT_EQ(blur.Apply(mask), Status::Ok);

    // The roads differ only by where they round: the ARGB road rounds the
    // colour times coverage before blurring, the mask road after, so a
    // colour channel may land up to two levels apart (rarely). For an opaque
    // colour on a transparent target the alpha is the blurred coverage on
    // both roads, exactly.
    for (bool transparent : {true, false}) {
      SCOPED_TRACE(transparent ? "transparent target" : "over a background");
      Bitmap want = transparent ? *Bitmap::Create(kTW, kTH) : Background(kTW, kTH);
      Graphics wg = Graphics::FromImage(&want);
      ASSERT_EQ(wg.DrawImage(layer, RectF{float(c.dx), float(c.dy), float(kW), float(kH)},
                             RectF{0, 0, float(kW), float(kH)}),
                Status::Ok);
      Bitmap got = transparent ? *Bitmap::Create(kTW, kTH) : Background(kTW, kTH);
      ASSERT_EQ(CompositeMask(got, mask, c.argb, c.dx, c.dy), Status::Ok);
      const Diff d = Compare(got, want);
      EXPECT_LE(d.worst, 2);
      EXPECT_LE(d.mean, 0.05);
      if (transparent && (c.argb >> 24) == 255) {
        EXPECT_EQ(d.worstAlpha, 0);
      }
    }
  }
}

}  // namespace
}  // namespace calligo::platform
