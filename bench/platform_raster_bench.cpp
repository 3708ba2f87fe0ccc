// The platform core's drawing against cairo on the same work: fill plus
// round-join stroke of a line of text outlines, a 2x bicubic stretch, and the
// blur against a plain copy of the same buffer.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstring>
#include <optional>
#include <vector>

#include "platform/alpha_mask.h"
#include "platform/bitmap.h"
#include "platform/blur_effect.h"
#include "platform/graphics.h"
#include "platform/paint.h"
#include "platform/path.h"
#include "platform/raster/workers.h"

namespace {

using namespace calligo::platform;

// One outline verb with its points, replayed into both libraries.
struct Op {
  char verb;  // M L Q C Z
  PointF p[3];
};

struct TextOutline {
  std::vector<Op> ops;
  int width = 0, height = 0;
};

const TextOutline& Text() {
  static const TextOutline text = [] {
    TextOutline t;
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 ||
        FT_New_Face(lib, "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, &face) != 0) {
      return t;
    }
    FT_Set_Char_Size(face, 0, 100 * 64, 72, 72);
    const char32_t chars[] = U"你好，世界！Hello";
    struct Ctx {
      std::vector<Op>* ops;
      double ox, oy;
      PointF P(const FT_Vector* v) const {
        return {static_cast<float>(ox + v->x / 64.0), static_cast<float>(oy - v->y / 64.0)};
      }
    } ctx{&t.ops, 10, 115};
    FT_Outline_Funcs f{};
    f.move_to = [](const FT_Vector* to, void* u) {
      auto* c = static_cast<Ctx*>(u);
      if (!c->ops->empty() && c->ops->back().verb != 'Z') c->ops->push_back({'Z', {}});
      c->ops->push_back({'M', {c->P(to)}});
      return 0;
    };
    f.line_to = [](const FT_Vector* to, void* u) {
      auto* c = static_cast<Ctx*>(u);
      c->ops->push_back({'L', {c->P(to)}});
      return 0;
    };
    f.conic_to = [](const FT_Vector* cp, const FT_Vector* to, void* u) {
      auto* c = static_cast<Ctx*>(u);
      c->ops->push_back({'Q', {c->P(cp), c->P(to)}});
      return 0;
    };
    f.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
      auto* c = static_cast<Ctx*>(u);
      c->ops->push_back({'C', {c->P(c1), c->P(c2), c->P(to)}});
      return 0;
    };
    for (const char32_t* ch = chars; *ch; ++ch) {
      if (FT_Load_Char(face, *ch, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
      FT_Outline_Decompose(&face->glyph->outline, &f, &ctx);
      if (!t.ops.empty() && t.ops.back().verb != 'Z') t.ops.push_back({'Z', {}});
      ctx.ox += face->glyph->linearHoriAdvance / 65536.0;
    }
    t.width = static_cast<int>(ctx.ox) + 10;
    t.height = 150;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return t;
  }();
  return text;
}

// Appends the line's outline, each point carried by m.
void AppendText(Path& p, const Matrix& m) {
  for (const Op& op : Text().ops) {
    switch (op.verb) {
      case 'M': p.MoveTo(m.Apply(op.p[0])); break;
      case 'L': p.LineTo(m.Apply(op.p[0])); break;
      case 'Q': p.QuadTo(m.Apply(op.p[0]), m.Apply(op.p[1])); break;
      case 'C': p.CubicTo(m.Apply(op.p[0]), m.Apply(op.p[1]), m.Apply(op.p[2])); break;
      case 'Z': p.Close(); break;
    }
  }
}

Path OurPath() {
  Path p(FillMode::Winding);
  AppendText(p, Matrix::Identity());
  return p;
}

void CairoPath(cairo_t* cr) {
  PointF cur{};
  for (const Op& op : Text().ops) {
    switch (op.verb) {
      case 'M': cairo_move_to(cr, op.p[0].x, op.p[0].y); cur = op.p[0]; break;
      case 'L': cairo_line_to(cr, op.p[0].x, op.p[0].y); cur = op.p[0]; break;
      case 'Q': {
        const PointF c = op.p[0], e = op.p[1];
        cairo_curve_to(cr, cur.x + 2.0 / 3 * (c.x - cur.x), cur.y + 2.0 / 3 * (c.y - cur.y),
                       e.x + 2.0 / 3 * (c.x - e.x), e.y + 2.0 / 3 * (c.y - e.y), e.x, e.y);
        cur = e;
        break;
      }
      case 'C': cairo_curve_to(cr, op.p[0].x, op.p[0].y, op.p[1].x, op.p[1].y, op.p[2].x, op.p[2].y); cur = op.p[2]; break;
      case 'Z': cairo_close_path(cr); break;
    }
  }
}

constexpr float kPen = 20.0f * 100 / 300;  // a stroke of width 20 at 100 px

void BM_TextFillStroke_Ours(benchmark::State& state) {
  const TextOutline& t = Text();
  std::optional<Bitmap> bmp = Bitmap::Create(t.width, t.height);
  Graphics g = Graphics::FromImage(&*bmp);
  const Path path = OurPath();
  Pen pen(0xFF2040C0, kPen);
  pen.SetLineJoin(LineJoin::Round);
  const SolidBrush brush(0xFFF0C020);
  for (auto _ : state) {
    g.Clear(0);
    g.DrawPath(pen, path);
    g.FillPath(brush, path);
    benchmark::DoNotOptimize(bmp->Pixels());
  }
}
BENCHMARK(BM_TextFillStroke_Ours)->Unit(benchmark::kMillisecond);

void BM_TextFillStroke_Cairo(benchmark::State& state) {
  const TextOutline& t = Text();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, t.width, t.height);
  cairo_t* cr = cairo_create(s);
  for (auto _ : state) {
    std::memset(cairo_image_surface_get_data(s), 0, size_t(cairo_image_surface_get_stride(s)) * t.height);
    cairo_surface_mark_dirty(s);
    cairo_new_path(cr);
    CairoPath(cr);
    cairo_set_source_rgb(cr, 0.125, 0.25, 0.75);
    cairo_set_line_width(cr, kPen);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 0.94, 0.75, 0.125);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    cairo_surface_flush(s);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_TextFillStroke_Cairo)->Unit(benchmark::kMillisecond);

// A long request: the line repeated 18 times in three rows on a
// 3413 x 605 canvas, some 200 characters, stroked and filled; over 200
// chains are active in a pixel row.
void BM_LongTextFillStroke_Ours(benchmark::State& state) {
  const TextOutline& t = Text();
  std::optional<Bitmap> bmp = Bitmap::Create(3413, 605);
  Graphics g = Graphics::FromImage(&*bmp);
  Path path(FillMode::Winding);
  for (int row = 0; row < 3; ++row) {
    for (int k = 0; k < 6; ++k) {
      AppendText(path, Matrix::Translate(k * (t.width - 20) * 0.62f, row * 190.0f + 20)
                           .After(Matrix::Scale(0.62f, 1.0f)));
    }
  }
  Pen pen(0xFF2040C0, kPen);
  pen.SetLineJoin(LineJoin::Round);
  const SolidBrush brush(0xFFF0C020);
  for (auto _ : state) {
    g.Clear(0);
    g.DrawPath(pen, path);
    g.FillPath(brush, path);
    benchmark::DoNotOptimize(bmp->Pixels());
  }
}
BENCHMARK(BM_LongTextFillStroke_Ours)->Unit(benchmark::kMillisecond);

// The stroke of the long request into a coverage mask, as the layers paint
// it, on one thread and on two (widened and scanned in row parts on both).
void BM_LongTextStrokeMask(benchmark::State& state) {
  const TextOutline& t = Text();
  Path path(FillMode::Winding);
  for (int row = 0; row < 3; ++row) {
    for (int k = 0; k < 6; ++k) {
      AppendText(path, Matrix::Translate(k * (t.width - 20) * 0.62f, row * 190.0f + 20)
                           .After(Matrix::Scale(0.62f, 1.0f)));
    }
  }
  Pen pen(0xFF000000, kPen);
  pen.SetLineJoin(LineJoin::Round);
  for (auto _ : state) {
    calligo::platform::raster::Workers workers(static_cast<int>(state.range(0)));
    std::optional<AlphaMask> mask = AlphaMask::Create(3413, 605);
    StrokePathMask(*mask, path, pen, Matrix::Identity(), &workers);
    benchmark::DoNotOptimize(mask->Data());
  }
}
BENCHMARK(BM_LongTextStrokeMask)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 450 x 100 picture with soft and hard edges: the text at half size.
std::optional<Bitmap> SmallPicture() {
  std::optional<Bitmap> b = Bitmap::Create(450, 100);
  Graphics g = Graphics::FromImage(&*b);
  g.SetWorldTransform(Matrix::Scale(0.5f, 0.5f).After(Matrix::Translate(0, 20)));
  Pen pen(0x802040C0, kPen);
  pen.SetLineJoin(LineJoin::Round);
  const Path path = OurPath();
  g.DrawPath(pen, path);
  g.FillPath(SolidBrush(0xFFF0C020), path);
  return b;
}

void BM_Stretch2x_Ours(benchmark::State& state) {
  const std::optional<Bitmap> src = SmallPicture();
  std::optional<Bitmap> dst = Bitmap::Create(900, 200);
  Graphics g = Graphics::FromImage(&*dst);
  g.SetInterpolationMode(InterpolationMode::HighQualityBicubic);
  for (auto _ : state) {
    g.Clear(0);
    g.DrawImage(*src, {0, 0, 900, 200}, {0, 0, 450, 100});
    benchmark::DoNotOptimize(dst->Pixels());
  }
}
BENCHMARK(BM_Stretch2x_Ours)->Unit(benchmark::kMillisecond);

void BM_Stretch2x_Cairo(benchmark::State& state) {
  const std::optional<Bitmap> src = SmallPicture();
  cairo_surface_t* in = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 450, 100);
  for (int y = 0; y < 100; ++y) {
    std::memcpy(cairo_image_surface_get_data(in) + y * cairo_image_surface_get_stride(in),
                src->Pixels() + y * 450, 450 * 4);
  }
  cairo_surface_mark_dirty(in);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 900, 200);
  cairo_t* cr = cairo_create(out);
  const cairo_filter_t filter = static_cast<cairo_filter_t>(state.range(0));
  for (auto _ : state) {
    std::memset(cairo_image_surface_get_data(out), 0, size_t(cairo_image_surface_get_stride(out)) * 200);
    cairo_surface_mark_dirty(out);
    cairo_save(cr);
    cairo_scale(cr, 2, 2);
    cairo_set_source_surface(cr, in, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_flush(out);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(out));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(out);
  cairo_surface_destroy(in);
}
BENCHMARK(BM_Stretch2x_Cairo)->Arg(CAIRO_FILTER_BEST)->Arg(CAIRO_FILTER_GOOD)->Unit(benchmark::kMillisecond);

std::optional<Bitmap> BigPicture() {
  std::optional<Bitmap> b = Bitmap::Create(900, 200);
  Graphics g = Graphics::FromImage(&*b);
  g.FillPath(SolidBrush(0xFF3050C0), OurPath());
  return b;
}

void BM_Blur(benchmark::State& state) {
  std::optional<Bitmap> b = BigPicture();
  BlurEffect blur;
  blur.SetParameters(static_cast<float>(state.range(0)), true);
  for (auto _ : state) {
    blur.Apply(*b);
    benchmark::DoNotOptimize(b->Pixels());
  }
}
BENCHMARK(BM_Blur)->Arg(2)->Arg(50)->Unit(benchmark::kMicrosecond);

// The same picture's coverage as a one-channel mask: the shadow's road.
void BM_BlurMask(benchmark::State& state) {
  std::optional<AlphaMask> m = AlphaMask::Create(900, 200);
  FillPathMask(*m, OurPath(), Matrix::Identity());
  BlurEffect blur;
  blur.SetParameters(static_cast<float>(state.range(0)), true);
  for (auto _ : state) {
    blur.Apply(*m);
    benchmark::DoNotOptimize(m->Data());
  }
}
BENCHMARK(BM_BlurMask)->Arg(2)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_CopyOfBlurBuffer(benchmark::State& state) {
  std::optional<Bitmap> a = BigPicture();
  std::vector<uint32_t> copy(900 * 200);
  for (auto _ : state) {
    std::memcpy(copy.data(), a->Pixels(), copy.size() * 4);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyOfBlurBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
