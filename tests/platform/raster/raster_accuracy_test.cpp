// The rasterizer against brute-force coverage of the same outlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "coverage_oracle.h"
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
using testing::GlyphOutline;
using testing::kCjkFont;
using testing::kLatinFont;

struct Shape {
  const char* name;
  std::function<std::optional<Path>()> make;  // nullopt: font missing
};

Path Ellipse(float rx, float ry, bool reversed = false) {
  Path p(FillMode::Winding);
  AddEllipse(p, 0, 0, rx, ry, reversed);
  return p;
}

Path Ring(bool innerReversed, FillMode mode) {
  Path p(mode);
  AddEllipse(p, 0, 0, 60, 60);
  AddEllipse(p, 0, 0, 30, 40, innerReversed);
  return p;
}

Path Star(FillMode mode) {
  Path p(mode);
  AddStar(p, 0, 0, 80);
  return p;
}

// Sharp 120-degree turns at every corner.
Path Triangle() {
  Path p(FillMode::Winding);
  p.MoveTo({0, 0});
  p.LineTo({90, 5});
  p.LineTo({40, 80});
  p.Close();
  return p;
}

Path LetterP() {
  Path p(FillMode::Alternate);
  AddLetterP(p, 0, 0, 120);
  return p;
}

Path TwoDiscs() {
  Path p(FillMode::Winding);
  AddEllipse(p, 0, 0, 40, 40);
  AddEllipse(p, 30, 10, 40, 40);
  return p;
}

std::function<std::optional<Path>()> Glyph(const char* font, uint32_t cp, double px) {
  return [=] { return GlyphOutline(font, cp, px); };
}

struct Case {
  Shape shape;
  float penWidth;  // 0: fill
  Matrix transform;
};

struct Errors {
  double mean = 0;
  double p999 = 0;
};

void DumpIfAsked(const std::string& name, int w, int h, const std::vector<double>& ours,
                 const std::vector<double>& want) {
  const char* dir = std::getenv("CALLIGO_RASTER_DUMP");
  if (dir == nullptr) return;
  const std::string file = std::string(dir) + "/" + name + ".pgm";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P5 %d %d 255\n", 3 * w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < 3 * w; ++x) {
      const size_t i = size_t(y) * w + size_t(x % w);
      const double v = x < w ? ours[i] : x < 2 * w ? want[i] : 0.5 + 8 * (ours[i] - want[i]);
      std::fputc(int(std::clamp(v, 0.0, 1.0) * 255 + 0.5), f);
    }
  }
  std::fclose(f);
}

// Renders the case in opaque black and returns the alpha errors against the oracle.
std::optional<Errors> Measure(const Case& c, std::string* label) {
  std::optional<Path> path = c.shape.make();
  if (!path) return std::nullopt;
  const double scale = std::sqrt(std::abs(c.transform.m11 * c.transform.m22 -
                                          c.transform.m12 * c.transform.m21));
  const RectF b = path->ControlBounds();
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (PointF q : {PointF{b.x, b.y}, PointF{b.Right(), b.y}, PointF{b.x, b.Bottom()},
                   PointF{b.Right(), b.Bottom()}}) {
    const PointF d = c.transform.Apply(q);
    x0 = std::min<double>(x0, d.x);
    y0 = std::min<double>(y0, d.y);
    x1 = std::max<double>(x1, d.x);
    y1 = std::max<double>(y1, d.y);
  }
  const double margin = c.penWidth * scale / 2 + 3;
  const double ox = std::floor(x0 - margin) - 0.25, oy = std::floor(y0 - margin) - 0.4;
  const int w = int(std::ceil(x1 + margin - ox)), h = int(std::ceil(y1 + margin - oy));
  const Matrix world = Matrix::Translate(float(-ox), float(-oy)).After(c.transform);

  std::optional<Bitmap> bitmap = Bitmap::Create(w, h);
  Graphics g = Graphics::FromImage(&*bitmap);
  EXPECT_EQ(g.SetWorldTransform(world), Status::Ok);
  testing::CoverageOracle oracle(w, h);
  const auto figs = testing::OracleFlatten(*path, world);
  if (c.penWidth > 0) {
    Pen pen(0xFF000000, c.penWidth);
    pen.SetLineJoin(LineJoin::Round);
    EXPECT_EQ(g.DrawPath(pen, *path), Status::Ok);
    oracle.Stroke(figs, c.penWidth * scale / 2);
  } else {
    EXPECT_EQ(g.FillPath(SolidBrush(0xFF000000), *path), Status::Ok);
    oracle.Fill(figs, path->GetFillMode() == FillMode::Winding);
  }
  std::vector<double> ours(size_t(w) * h), want(size_t(w) * h), diff(size_t(w) * h);
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      ours[i] = (bitmap->Pixels()[i] >> 24) / 255.0;
      want[i] = oracle.At(x, y);
      diff[i] = std::abs(ours[i] - want[i]);
      sum += diff[i];
    }
  }
  *label = std::string(c.shape.name) + (c.penWidth > 0 ? "_stroke" + std::to_string(c.penWidth) : "_fill");
  std::replace(label->begin(), label->end(), '.', '_');
  DumpIfAsked(*label, w, h, ours, want);
  std::sort(diff.begin(), diff.end());
  return Errors{sum / double(diff.size()), diff[size_t(0.999 * double(diff.size() - 1))]};
}

TEST(RasterAccuracy, FillsAndStrokesMatchSupersampledCoverage) {
  const Shape circle{"circle", [] { return Ellipse(50, 50); }};
  const Shape reversedCircle{"reversed_circle", [] { return Ellipse(50, 50, true); }};
  const Shape ringEvenOdd{"ring_evenodd", [] { return Ring(false, FillMode::Alternate); }};
  const Shape ringWinding{"ring_same_direction_winding", [] { return Ring(false, FillMode::Winding); }};
  const Shape ringReversed{"ring_reversed_winding", [] { return Ring(true, FillMode::Winding); }};
  const Shape starWinding{"star_winding", [] { return Star(FillMode::Winding); }};
  const Shape starEvenOdd{"star_evenodd", [] { return Star(FillMode::Alternate); }};
  const Shape letter{"letter_p", [] { return LetterP(); }};
  const Shape triangle{"triangle", [] { return Triangle(); }};
  const Shape discs{"overlapping_discs", [] { return TwoDiscs(); }};
  const Shape sliver{"flat_ellipse", [] { return Ellipse(100, 3); }};
  const Shape g12{"dejavu_g_12", Glyph(kLatinFont, 'g', 12)};
  const Shape g100{"dejavu_g_100", Glyph(kLatinFont, 'g', 100)};
  const Shape amp100{"dejavu_amp_100", Glyph(kLatinFont, '&', 100)};
  const Shape amp400{"dejavu_amp_400", Glyph(kLatinFont, '&', 400)};
  const Shape yong12{"cjk_yong_12", Glyph(kCjkFont, 0x6C38, 12)};
  const Shape yong100{"cjk_yong_100", Glyph(kCjkFont, 0x6C38, 100)};
  const Shape yu100{"cjk_yu_100", Glyph(kCjkFont, 0x9B31, 100)};
  const Shape ni400{"cjk_ni_400", Glyph(kCjkFont, 0x4F60, 400)};
  const Matrix id = Matrix::Identity();
  const double a = 0.5;  // radians
  const Matrix turned{float(0.6 * std::cos(a)), float(0.6 * std::sin(a)), float(-0.6 * std::sin(a)),
                      float(0.6 * std::cos(a)), 0, 0};
  const Matrix squeezed{1.3f, 0.2f, -0.4f, 0.7f, 0, 0};

  const Case cases[] = {
      {circle, 0, id},          {reversedCircle, 0, id},  {ringEvenOdd, 0, id},
      {ringWinding, 0, id},     {ringReversed, 0, id},    {starWinding, 0, id},
      {starEvenOdd, 0, id},     {letter, 0, id},          {discs, 0, id},
      {circle, 0, squeezed},    {g12, 0, id},             {g100, 0, id},
      {amp400, 0, id},          {yong12, 0, id},          {yong100, 0, id},
      {yu100, 0, id},           {circle, 0.5f, id},       {circle, 7, id},
      {circle, 40, id},         {circle, 150, id},        {reversedCircle, 7, id},
      {starWinding, 7, id},     {starWinding, 40, id},    {letter, 7, id},
      {letter, 150, id},        {discs, 7, id},           {sliver, 40, id},
      {circle, 20, turned},     {g12, 0.5f, id},          {g12, 7, id},
      {amp100, 0.5f, id},       {amp100, 7, id},          {amp100, 40, id},
      {yong100, 7, id},         {yu100, 7, id},           {yu100, 40, id},
      {ni400, 150, id},         {amp400, 150, id},        {triangle, 7, id},
      {triangle, 40, id},
  };
  for (const Case& c : cases) {
    std::string label;
    const std::optional<Errors> e = Measure(c, &label);
    SCOPED_TRACE(label);
    if (!e) {
      ADD_FAILURE() << "font for " << c.shape.name << " is missing";
      continue;
    }
    EXPECT_LE(e->mean, 1.0 / 255) << "mean " << e->mean * 255 << "/255";
    EXPECT_LE(e->p999, 16.0 / 255) << "99.9th percentile " << e->p999 * 255 << "/255";
    if (std::getenv("CALLIGO_RASTER_DUMP")) {
      std::printf("%-40s mean %.3f/255  p99.9 %.2f/255\n", label.c_str(), e->mean * 255, e->p999 * 255);
    }
  }
}

}  // namespace
}  // namespace calligo::platform
