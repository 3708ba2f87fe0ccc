// Geometry that reaches beyond the canvas: a small canvas looking at part of
// a scene must show exactly what the same part of a canvas holding the whole
// scene shows, whatever lies beside it (contours wholly outside are dropped,
// pieces beside the canvas fold onto its border).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "platform/bitmap.h"
#include "platform/graphics.h"
#include "platform/paint.h"
#include "platform/path.h"
#include "test_shapes.h"

namespace calligo::platform {
namespace {

using testing::AddEllipse;
using testing::AddLetterP;
using testing::AddStar;

constexpr int kScene = 320;  // the whole scene fits a canvas of kScene x kScene

// A comb: a bar with many thin teeth pointing up, each tooth a turn of the
// outline, so that a canvas beside or below it gets thousands of pieces
// folded onto its border.
Path Comb(float x, float y, float width, int teeth) {
  Path p(FillMode::Winding);
  const float step = width / static_cast<float>(teeth);
  p.MoveTo({x, y});
  for (int i = 0; i < teeth; ++i) {
    const float tx = x + step * static_cast<float>(i);
    p.LineTo({tx + 0.25f * step, y - 40});
    p.LineTo({tx + 0.5f * step, y});
  }
  p.LineTo({x + width, y});
  p.LineTo({x + width, y + 30});
  p.LineTo({x, y + 30});
  p.Close();
  return p;
}

struct Scene {
  const char* name;
  std::function<Path()> make;
  float penWidth;  // 0: fill
};

// Alpha of every pixel of a canvas of w x h whose top left shows scene point (x, y).
std::vector<int> Draw(const Scene& s, int x, int y, int w, int h) {
  std::optional<Bitmap> bitmap = Bitmap::Create(w, h);
  EXPECT_TRUE(bitmap);
  if (!bitmap) return {};
  Graphics g = Graphics::FromImage(&*bitmap);
  EXPECT_EQ(g.SetWorldTransform(Matrix::Translate(float(-x), float(-y))), Status::Ok);
  const Path path = s.make();
  if (s.penWidth > 0) {
    Pen pen(0xFF000000, s.penWidth);
    pen.SetLineJoin(LineJoin::Round);
    EXPECT_EQ(g.DrawPath(pen, path), Status::Ok);
  } else {
    EXPECT_EQ(g.FillPath(SolidBrush(0xFF000000), path), Status::Ok);
  }
  std::vector<int> alpha(size_t(w) * size_t(h));
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = int(bitmap->Pixels()[i] >> 24);
  return alpha;
}

TEST(Clipping, PartOfTheSceneMatchesTheWholeScene) {
  const Scene scenes[] = {
      {"star_fill", [] { Path p(FillMode::Winding); AddStar(p, 160, 160, 120); return p; }, 0},
      {"star_stroke", [] { Path p(FillMode::Winding); AddStar(p, 160, 160, 100); return p; }, 40},
      {"letter_p_evenodd", [] { Path p(FillMode::Alternate); AddLetterP(p, 60, 40, 220); return p; }, 0},
      {"discs_stroke", [] {
         Path p(FillMode::Winding);
         AddEllipse(p, 120, 150, 80, 80);
         AddEllipse(p, 190, 170, 70, 90, true);
         return p;
       }, 9},
      {"comb_fill", [] { return Comb(20, 200, 280, 2000); }, 0},
      {"comb_stroke", [] { return Comb(20, 200, 280, 90); }, 3},
  };
  struct Window {
    int x, y, w, h;
  };
  const Window windows[] = {
      {150, 0, 170, 320},  // the left of the scene beside the canvas
      {0, 0, 150, 320},    // the right
      {0, 170, 320, 150},  // the top
      {0, 0, 320, 171},    // the bottom
      {97, 183, 61, 37},   // all round
      {160, 160, 1, 1},    // one pixel
      {230, 190, 5, 3},    // among the comb's teeth
  };
  for (const Scene& s : scenes) {
    const std::vector<int> whole = Draw(s, 0, 0, kScene, kScene);
    for (const Window& win : windows) {
      SCOPED_TRACE(std::string(s.name) + " window " + std::to_string(win.x) + "," +
                   std::to_string(win.y) + " " + std::to_string(win.w) + "x" + std::to_string(win.h));
      const std::vector<int> part = Draw(s, win.x, win.y, win.w, win.h);
      int worst = 0;
      for (int y = 0; y < win.h; ++y) {
        for (int x = 0; x < win.w; ++x) {
          const int want = whole[size_t(y + win.y) * kScene + size_t(x + win.x)];
          worst = std::max(worst, std::abs(part[size_t(y) * size_t(win.w) + size_t(x)] - want));
        }
      }
      EXPECT_LE(worst, 1) << "largest difference in alpha";
    }
  }
}

// Pens far wider than the canvas: the stroke covers all of a canvas near the
// outline and nothing of a canvas farther away than half the pen.
TEST(Clipping, PensWiderThanTheCanvas) {
  const Scene star{"star", [] { Path p(FillMode::Winding); AddStar(p, 160, 160, 80); return p; },
                   2e6f};
  for (const auto& [x, y, want] : {std::tuple{158, 150, 255}, std::tuple{-900000, 160, 255},
                                   std::tuple{160, 1500000, 0}, std::tuple{-1100000, 160, 0}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    for (int a : Draw(star, x, y, 7, 5)) ASSERT_EQ(a, want);
  }
}

// A path holding one shape at several places (as a text holds a glyph) is
// stroked as each copy would be alone (to a level, as the rows are swept
// apart), also where a copy is cut by the canvas.
TEST(Clipping, RepeatedFiguresStrokeLikeFiguresAlone) {
  const float origins[][2] = {{40, 60}, {140, 60}, {40.5f, 190.25f}, {270, 200}, {-40, 100}};
  const auto copyAt = [](Path& p, float x, float y) { AddLetterP(p, x, y, 70); };
  Path all(FillMode::Winding);
  for (const auto& o : origins) copyAt(all, o[0], o[1]);
  const auto stroke = [](const Path& path) {
    std::optional<Bitmap> b = Bitmap::Create(300, 300);
    Graphics g = Graphics::FromImage(&*b);
    Pen pen(0xFF000000, 9);
    pen.SetLineJoin(LineJoin::Round);
    EXPECT_EQ(g.DrawPath(pen, path), Status::Ok);
    return std::vector<uint32_t>(b->Pixels(), b->Pixels() + 300 * 300);
  };
  const std::vector<uint32_t> together = stroke(all);
  std::vector<uint32_t> alone(300 * 300, 0);
  for (const auto& o : origins) {
    Path one(FillMode::Winding);
    copyAt(one, o[0], o[1]);
    const std::vector<uint32_t> px = stroke(one);
    // The copies lie apart, so each pixel belongs to one copy at most.
    for (size_t i = 0; i < px.size(); ++i) alone[i] |= px[i];
  }
  int worst = 0;
  for (size_t i = 0; i < alone.size(); ++i) {
    worst = std::max(worst, std::abs(int(together[i] >> 24) - int(alone[i] >> 24)));
  }
  EXPECT_LE(worst, 1) << "largest difference in alpha";
}

}  // namespace
}  // namespace calligo::platform
