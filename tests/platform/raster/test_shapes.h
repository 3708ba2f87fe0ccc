#pragma once
// Hand-built outlines for the rasterizer tests, and glyph outlines read with
// FreeType straight from installed font files.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <optional>
#include <string>

#include "platform/path.h"

namespace calligo::platform::testing {

// An ellipse of four cubics, counter-clockwise on screen unless `reversed`.
inline void AddEllipse(Path& p, float cx, float cy, float rx, float ry, bool reversed = false) {
  const float kx = 0.5522847498f * rx, ky = 0.5522847498f * ry;
  const float s = reversed ? -1.0f : 1.0f;
  p.MoveTo({cx + rx, cy});
  p.CubicTo({cx + rx, cy - s * ky}, {cx + kx, cy - s * ry}, {cx, cy - s * ry});
  p.CubicTo({cx - kx, cy - s * ry}, {cx - rx, cy - s * ky}, {cx - rx, cy});
  p.CubicTo({cx - rx, cy + s * ky}, {cx - kx, cy + s * ry}, {cx, cy + s * ry});
  p.CubicTo({cx + kx, cy + s * ry}, {cx + rx, cy + s * ky}, {cx + rx, cy});
  p.Close();
}

// A five-pointed star drawn in one stroke: its middle has winding number 2.
inline void AddStar(Path& p, float cx, float cy, float r) {
  for (int i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    const PointF q{static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))};
    if (i == 0) {
      p.MoveTo(q);
    } else {
      p.LineTo(q);
    }
  }
  p.Close();
}

// A letter like "P": a stem and a rounded bowl with a counter, in one
// outer contour and one reversed inner contour, lines and quadratic curves.
inline void AddLetterP(Path& p, float x, float y, float s) {
  p.MoveTo({x, y});
  p.LineTo({x + 0.5f * s, y});
  p.QuadTo({x + 0.9f * s, y}, {x + 0.9f * s, y + 0.3f * s});
  p.QuadTo({x + 0.9f * s, y + 0.6f * s}, {x + 0.5f * s, y + 0.6f * s});
  p.LineTo({x + 0.2f * s, y + 0.6f * s});
  p.LineTo({x + 0.2f * s, y + s});
  p.LineTo({x, y + s});
  p.Close();
  p.MoveTo({x + 0.2f * s, y + 0.15f * s});
  p.LineTo({x + 0.2f * s, y + 0.45f * s});
  p.LineTo({x + 0.5f * s, y + 0.45f * s});
  p.QuadTo({x + 0.7f * s, y + 0.45f * s}, {x + 0.7f * s, y + 0.3f * s});
  p.QuadTo({x + 0.7f * s, y + 0.15f * s}, {x + 0.5f * s, y + 0.15f * s});
  p.Close();
}

// The unhinted outline of `codepoint` at `pixels` per em, baseline at y = 0,
// y down; nullopt when the font or glyph is missing.
inline std::optional<Path> GlyphOutline(const char* file, uint32_t codepoint, double pixels) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
  std::optional<Path> result;
  FT_Face face;
  if (FT_New_Face(lib, file, 0, &face) == 0) {
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixels * 64), 72, 72);
    const FT_UInt index = FT_Get_Char_Index(face, codepoint);
    if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      Path path(FillMode::Winding);
      FT_Outline_Funcs funcs{};
      funcs.move_to = [](const FT_Vector* to, void* u) {
        auto* p = static_cast<Path*>(u);
        p->Close();
        p->MoveTo({static_cast<float>(to->x / 64.0), static_cast<float>(-to->y / 64.0)});
        return 0;
      };
      funcs.line_to = [](const FT_Vector* to, void* u) {
        static_cast<Path*>(u)->LineTo({static_cast<float>(to->x / 64.0), static_cast<float>(-to->y / 64.0)});
        return 0;
      };
      funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
        static_cast<Path*>(u)->QuadTo({static_cast<float>(c->x / 64.0), static_cast<float>(-c->y / 64.0)},
                                      {static_cast<float>(to->x / 64.0), static_cast<float>(-to->y / 64.0)});
        return 0;
      };
      funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
        static_cast<Path*>(u)->CubicTo(
            {static_cast<float>(c1->x / 64.0), static_cast<float>(-c1->y / 64.0)},
            {static_cast<float>(c2->x / 64.0), static_cast<float>(-c2->y / 64.0)},
            {static_cast<float>(to->x / 64.0), static_cast<float>(-to->y / 64.0)});
        return 0;
      };
      if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &path) == 0) {
        path.Close();
        result = std::move(path);
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return result;
}

inline constexpr const char* kCjkFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace calligo::platform::testing
