// Image drawing and blur against direct per-pixel computations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/alpha_mask.h"
#include "platform/bitmap.h"
#include "platform/blur_effect.h"
#include "platform/graphics.h"
#include "platform/raster/box_blur.h"
#include "platform/raster/resample.h"

namespace calligo::platform {
namespace {

constexpr uint32_t kSeed = 20240611;

// Random valid premultiplied pixels (colour never above alpha).
Bitmap Noise(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  Bitmap b = *Bitmap::Create(w, h);
  for (int i = 0; i < w * h; ++i) {
    const uint32_t a = rng() % 256;
    const auto c = [&] { return a == 0 ? 0u : rng() % (a + 1); };
    b.Pixels()[i] = (a << 24) | (c() << 16) | (c() << 8) | c();
  }
  return b;
}

int Channel(uint32_t p, int c) { return int((p >> (8 * c)) & 0xFF); }

TEST(DrawImage, WholePixelOneToOneIsAPlainBlend) {
  std::printf("seed %u\n", kSeed);
  const Bitmap src = Noise(13, 9, kSeed);
  const struct {
    float dx, dy;
    RectF source;
  } cases[] = {
      {0, 0, {0, 0, 13, 9}},  {5, 3, {0, 0, 13, 9}},   {-4, -2, {0, 0, 13, 9}},
      {14, 8, {0, 0, 13, 9}}, {2, 1, {3, 2, 6, 5}},    {0, 0, {-2, -1, 13, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy << " from " << c.source.x << ","
                                      << c.source.y);
    Bitmap onClear = *Bitmap::Create(20, 12);
    Bitmap onColour = *Bitmap::Create(20, 12);
    Graphics gc = Graphics::FromImage(&onClear);
    Graphics gk = Graphics::FromImage(&onColour);
    gk.Clear(0xFF336699);
    const RectF dest{c.dx, c.dy, c.source.width, c.source.height};
    ASSERT_EQ(gc.DrawImage(src, dest, c.source), Status::Ok);
    ASSERT_EQ(gk.DrawImage(src, dest, c.source), Status::Ok);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 20; ++x) {
        const int sx = int(c.source.x) + x - int(c.dx), sy = int(c.source.y) + y - int(c.dy);
        const bool inside = sx >= std::max(0, int(c.source.x)) && sy >= std::max(0, int(c.source.y)) &&
                            sx < std::min(13, int(c.source.Right())) &&
                            sy < std::min(9, int(c.source.Bottom()));
        const uint32_t s = inside ? src.Pixels()[sy * 13 + sx] : 0;
        ASSERT_EQ(onClear.Pixels()[y * 20 + x], s) << x << "," << y;
        uint32_t want = 0;
        for (int ch = 0; ch < 4; ++ch) {
          const int d = Channel(0xFF336699, ch);
          const int v = Channel(s, ch) + int(std::lround(d * (255 - Channel(s, 3)) / 255.0));
          want |= uint32_t(v) << (8 * ch);
        }
        ASSERT_EQ(onColour.Pixels()[y * 20 + x], want) << x << "," << y;
      }
    }
  }
}

// The cubic filter applied directly per output pixel in two dimensions.
uint32_t DirectBicubic(const Bitmap& src, double u, double v, double fx, double fy) {
  const double wx = std::max(1.0, fx), wy = std::max(1.0, fy);
  double acc[4] = {0, 0, 0, 0}, total = 0;
  for (int j = int(std::floor(v - 2 * wy)); j <= int(std::ceil(v + 2 * wy)); ++j) {
    for (int i = int(std::floor(u - 2 * wx)); i <= int(std::ceil(u + 2 * wx)); ++i) {
      const double k = raster::CubicKernel((i - u) / wx) * raster::CubicKernel((j - v) / wy);
      if (k == 0) continue;
      const uint32_t p = src.Pixels()[std::clamp(j, 0, src.Height() - 1) * src.Width() +
                                      std::clamp(i, 0, src.Width() - 1)];
      for (int c = 0; c < 4; ++c) acc[c] += k * Channel(p, c);
      total += k;
    }
  }
  const double a = std::clamp(acc[3] / total, 0.0, 255.0);
  uint32_t out = uint32_t(std::lround(a)) << 24;
  for (int c = 0; c < 3; ++c) out |= uint32_t(std::lround(std::clamp(acc[c] / total, 0.0, a))) << (8 * c);
  return out;
}

TEST(DrawImage, ScaledDrawMatchesDirectBicubic) {
  const struct {
    int sw, sh, dw, dh;
  } cases[] = {{20, 15, 47, 33}, {60, 40, 23, 17}, {30, 30, 30, 61}, {50, 8, 9, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    const Bitmap src = Noise(c.sw, c.sh, kSeed + c.dw);
    Bitmap dst = *Bitmap::Create(c.dw, c.dh);
    Graphics g = Graphics::FromImage(&dst);
    ASSERT_EQ(g.DrawImage(src, {0, 0, float(c.dw), float(c.dh)}, {0, 0, float(c.sw), float(c.sh)}),
              Status::Ok);
    const double fx = double(c.sw) / c.dw, fy = double(c.sh) / c.dh;
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) {
        const uint32_t want = DirectBicubic(src, (x + 0.5) * fx - 0.5, (y + 0.5) * fy - 0.5, fx, fy);
        const uint32_t got = dst.Pixels()[y * c.dw + x];
        for (int ch = 0; ch < 4; ++ch) {
          ASSERT_NEAR(Channel(got, ch), Channel(want, ch), 1) << x << "," << y << " channel " << ch;
        }
      }
    }
  }
}

TEST(DrawImage, ConstantImageStaysConstantAtAnyScale) {
  Bitmap src = *Bitmap::Create(17, 11);
  std::fill_n(src.Pixels(), 17 * 11, 0x80402010u);
  for (float scale : {2.37f, 0.3f, 1.0f}) {
    SCOPED_TRACE(scale);
    Bitmap dst = *Bitmap::Create(60, 40);
    Graphics g = Graphics::FromImage(&dst);
    const RectF dest{1.5f, 0.25f, 17 * scale, 11 * scale};
    ASSERT_EQ(g.DrawImage(src, dest, {0, 0, 17, 11}), Status::Ok);
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 60; ++x) {
        const bool inside = x + 0.5 >= dest.x && x + 0.5 < dest.Right() && y + 0.5 >= dest.y &&
                            y + 0.5 < dest.Bottom();
        ASSERT_EQ(dst.Pixels()[y * 60 + x], inside ? 0x80402010u : 0u) << x << "," << y;
      }
    }
  }
}

// Direct convolution with the Gaussian of sigma = radius / 2, nothing outside.
std::vector<double> DirectGaussian(const Bitmap& b, double radius, int channel) {
  const double sigma = radius / 2;
  const int reach = int(std::ceil(4 * sigma));
  std::vector<double> k(size_t(2 * reach + 1));
  double sum = 0;
  for (int i = -reach; i <= reach; ++i) sum += k[size_t(i + reach)] = std::exp(-i * i / (2 * sigma * sigma));
  for (double& v : k) v /= sum;
  const int w = b.Width(), h = b.Height();
  std::vector<double> tmp(size_t(w) * h), out(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double a = 0;
      for (int i = -reach; i <= reach; ++i) {
        if (x + i >= 0 && x + i < w) a += k[size_t(i + reach)] * Channel(b.Pixels()[y * w + x + i], channel);
      }
      tmp[size_t(y) * w + x] = a;
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double a = 0;
      for (int i = -reach; i <= reach; ++i) {
        if (y + i >= 0 && y + i < h) a += k[size_t(i + reach)] * tmp[size_t(y + i) * w + x];
      }
      out[size_t(y) * w + x] = a;
    }
  }
  return out;
}

// A picture with hard edges: an opaque square, a half-transparent bar and noise.
Bitmap Picture(int w, int h) {
  Bitmap b = Noise(w, h, kSeed);
  for (int i = 0; i < w * h; ++i) b.Pixels()[i] = (b.Pixels()[i] >> 24) < 200 ? 0 : b.Pixels()[i];
  for (int y = h / 4; y < h / 2; ++y) {
    for (int x = w / 4; x < w / 2; ++x) b.Pixels()[y * w + x] = 0xFFFF8000;
  }
  for (int y = 2 * h / 3; y < 2 * h / 3 + 3; ++y) {
    for (int x = 0; x < w; ++x) b.Pixels()[y * w + x] = 0x80008040;
  }
  return b;
}

TEST(Blur, MatchesGaussianConvolution) {
  // Three box passes approach the Gaussian but differ from it by a few levels
  // on hard edges and noise: the tolerance is 6/255 per pixel and 1.5/255 on
  // average, against errors of 3.1 to 5.3 and 0.57 to 1.11 measured.
  for (float radius : {1.0f, 3.0f, 10.0f, 41.0f}) {
    SCOPED_TRACE(radius);
    const Bitmap original = Picture(97, 61);
    Bitmap b = Picture(97, 61);
    BlurEffect blur;
    ASSERT_EQ(blur.SetParameters(radius, true), Status::Ok);
    ASSERT_EQ(blur.Apply(b), Status::Ok);
    for (int ch = 0; ch < 4; ++ch) {
      const std::vector<double> want = DirectGaussian(original, radius, ch);
      double worst = 0, total = 0;
      for (size_t i = 0; i < want.size(); ++i) {
        const double d = std::abs(Channel(b.Pixels()[i], ch) - want[i]);
        worst = std::max(worst, d);
        total += d;
      }
      EXPECT_LE(worst, 6.0) << "channel " << ch;
      EXPECT_LE(total / double(want.size()), 1.5) << "channel " << ch;
    }
  }
}

TEST(Blur, ZeroRadiusIsExactAndFlatStaysFlat) {
  const Bitmap original = Noise(31, 17, kSeed);
  Bitmap b = Noise(31, 17, kSeed);
  BlurEffect blur;
  ASSERT_EQ(blur.SetParameters(0, true), Status::Ok);
  ASSERT_EQ(blur.Apply(b), Status::Ok);
  EXPECT_TRUE(std::equal(b.Pixels(), b.Pixels() + 31 * 17, original.Pixels()));

  // Repeated edges: a flat picture stays exactly flat.
  std::fill_n(b.Pixels(), 31 * 17, 0xC0806040u);
  ASSERT_EQ(blur.SetParameters(7.5f, false), Status::Ok);
  ASSERT_EQ(blur.Apply(b), Status::Ok);
  for (int i = 0; i < 31 * 17; ++i) ASSERT_EQ(b.Pixels()[i], 0xC0806040u) << i;
}

TEST(Blur, KeepsTotalAlphaAndReusesScratch) {
  Bitmap b = *Bitmap::Create(200, 120);
  for (int y = 50; y < 70; ++y) {
    for (int x = 90; x < 110; ++x) b.Pixels()[y * 200 + x] = 0xFF204080;
  }
  BlurEffect blur;
  ASSERT_EQ(blur.SetParameters(20, true), Status::Ok);
  ASSERT_EQ(blur.Apply(b), Status::Ok);
  double alpha = 0, mx = 0, my = 0;
  for (int i = 0; i < 200 * 120; ++i) {
    const double a = b.Pixels()[i] >> 24;
    alpha += a;
    mx += a * (i % 200 + 0.5);
    my += a * (i / 200 + 0.5);
  }
  EXPECT_NEAR(alpha, 400.0 * 255, 400.0 * 255 * 0.005);
  // The blur does not shift the picture.
  EXPECT_NEAR(mx / alpha, 100.0, 0.02);
  EXPECT_NEAR(my / alpha, 60.0, 0.02);
  const size_t scratch = blur.AuxiliaryDataSize();
  EXPECT_GT(scratch, 0u);
  ASSERT_EQ(blur.Apply(b), Status::Ok);
  EXPECT_EQ(blur.AuxiliaryDataSize(), scratch);
  blur.FreeAuxiliaryData();
  EXPECT_EQ(blur.AuxiliaryDataSize(), 0u);
}

// Columns are blurred in tiles of rows, each with the blur's reach of context
// around it: a picture far taller than a tile must blur every piece of it
// exactly as a small picture holding that piece alone, wherever the tiles
// cut. Pieces sit every 331 rows, apart by more than the blur reaches, so some
// straddle each tile boundary; four channels, one channel rounded to levels,
// and one channel in 8.8.
TEST(Blur, TallPicturesBlurEachPieceAsAlone) {
  constexpr int kW = 70, kPieceH = 20, kMargin = 60, kTallH = 5000, kStep = 331;
  const Bitmap piece = Noise(kW, kPieceH, kSeed);
  for (bool expand : {true, false}) {
    SCOPED_TRACE(expand ? "transparent outside" : "edges repeat");
    BlurEffect blur;
    ASSERT_EQ(blur.SetParameters(12.0f, expand), Status::Ok);
    constexpr int kSmallH = kPieceH + 2 * kMargin;
    Bitmap small = *Bitmap::Create(kW, kSmallH);
    Bitmap tall = *Bitmap::Create(kW, kTallH);
    AlphaMask smallMask = *AlphaMask::Create(kW, kSmallH);
    AlphaMask tallMask = *AlphaMask::Create(kW, kTallH);
    const auto put = [&](Bitmap& b, AlphaMask& m, int top) {
      for (int i = 0; i < kW * kPieceH; ++i) {
        b.Pixels()[top * kW + i] = piece.Pixels()[i];
        m.Data()[top * kW + i] = static_cast<uint8_t>(piece.Pixels()[i] >> 24);
      }
    };
    put(small, smallMask, kMargin);
    std::vector<int> tops;
    for (int top = kMargin; top + kPieceH + kMargin <= kTallH; top += kStep) {
      put(tall, tallMask, top);
      tops.push_back(top);
    }
    smallMask.WholeRows();
    tallMask.WholeRows();
    std::vector<uint16_t> smallWide(kW * kSmallH), tallWide(kW * kTallH);
    ASSERT_EQ(blur.ApplyWide(smallMask, 0, 0, kW, kSmallH, smallWide.data()), Status::Ok);
    ASSERT_EQ(blur.ApplyWide(tallMask, 0, 0, kW, kTallH, tallWide.data()), Status::Ok);
    ASSERT_EQ(blur.Apply(small), Status::Ok);
    ASSERT_EQ(blur.Apply(tall), Status::Ok);
    ASSERT_EQ(blur.Apply(smallMask), Status::Ok);
    ASSERT_EQ(blur.Apply(tallMask), Status::Ok);
    for (int top : tops) {
      SCOPED_TRACE(top);
      const size_t at = static_cast<size_t>(top - kMargin) * kW;
      const size_t n = static_cast<size_t>(kW) * kSmallH;
      EXPECT_TRUE(std::equal(small.Pixels(), small.Pixels() + n, tall.Pixels() + at));
      EXPECT_TRUE(std::equal(smallMask.Data(), smallMask.Data() + n, tallMask.Data() + at));
      EXPECT_TRUE(std::equal(smallWide.begin(), smallWide.end(), tallWide.begin() + at));
    }
  }
}

// The one-channel blur in 8.8 rounds to whole levels nowhere: each value is
// within a small fraction of a level of the same passes in doubles (the
// 8-bit form's values, rounded twice, are up to a level off).
TEST(Blur, WideCoverageKeepsFractionsOfALevel) {
  const Bitmap noise = Noise(40, 30, kSeed + 1);
  AlphaMask mask = *AlphaMask::Create(40, 30);
  for (int i = 0; i < 40 * 30; ++i) mask.Data()[i] = static_cast<uint8_t>(noise.Pixels()[i] >> 24);
  for (float radius : {1.0f, 5.0f, 17.0f}) {
    SCOPED_TRACE(radius);
    BlurEffect blur;
    ASSERT_EQ(blur.SetParameters(radius, true), Status::Ok);
    std::vector<uint16_t> wide(40 * 30);
    ASSERT_EQ(blur.ApplyWide(mask, 0, 0, 40, 30, wide.data()), Status::Ok);
    // The same passes in doubles on a grid padded by their reach.
    const raster::ExtendedBox box = raster::BoxForSigma(0.5 * radius, 3);
    const int pad = 3 * (box.inner + 1), w = 40 + 2 * pad, h = 30 + 2 * pad;
    std::vector<double> v(static_cast<size_t>(w) * h, 0.0), t(v.size());
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) v[(y + pad) * w + x + pad] = mask.Data()[y * 40 + x];
    }
    const auto passes = [&](int n, int count, int step, int lineStep) {
      for (int line = 0; line < count; ++line) {
        for (int p = 0; p < 3; ++p) {
          for (int i = 0; i < n; ++i) {
            double sum = 0;
            for (int k = -box.inner - 1; k <= box.inner + 1; ++k) {
              if (i + k < 0 || i + k >= n) continue;
              const bool outer = k == -box.inner - 1 || k == box.inner + 1;
              sum += v[line * lineStep + (i + k) * step] * (outer ? box.outerWeight : box.innerWeight);
            }
            t[line * lineStep + i * step] = sum;
          }
          for (int i = 0; i < n; ++i) v[line * lineStep + i * step] = t[line * lineStep + i * step];
        }
      }
    };
    passes(w, h, 1, w);
    passes(h, w, w, 1);
    double worst = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        worst = std::max(worst, std::abs(wide[y * 40 + x] / 256.0 - v[(y + pad) * w + x + pad]));
      }
    }
    EXPECT_LT(worst, 0.05);
  }
}

// Straight alpha by reciprocals against the plain division, every alpha and
// every level (colour above alpha, never made by painting, clamps to 255).
TEST(Unpremultiply, EveryAlphaAndLevelAsByDivision) {
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t c = 0; c < 256; ++c) {
      const uint32_t p = (a << 24) | (c << 16) | ((255 - c) << 8) | (c / 2);
      uint32_t want = 0x00FFFFFFu;
      if (a == 255) {
        want = p;
      } else if (a != 0) {
        want = a << 24;
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t v = (((p >> shift) & 0xFF) * 255 + a / 2) / a;
          want |= std::min<uint32_t>(v, 255) << shift;
        }
      }
      ASSERT_EQ(Unpremultiply(p), want) << "alpha " << a << " level " << c;
    }
  }
}

TEST(Blur, RefusedParametersKeepTheEarlierOnes) {
  BlurEffect blur;
  ASSERT_EQ(blur.SetParameters(4, false), Status::Ok);
  for (float r : {-1.0f, 255.5f, NAN, INFINITY}) {
    EXPECT_EQ(blur.SetParameters(r, true), Status::InvalidParameter);
    EXPECT_EQ(blur.Radius(), 4.0f);
    EXPECT_FALSE(blur.ExpandEdge());
  }
}

}  // namespace
}  // namespace calligo::platform
