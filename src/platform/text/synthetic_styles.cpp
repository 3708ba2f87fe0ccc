#include "platform/text/synthetic_styles.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/font.h"

namespace calligo::platform::detail {
namespace {

// Synthetic bold widens every stroke by 1/24 em, the strength FreeType and
// the usual desktop stacks use.
constexpr double kEmboldenPerEm = 1.0 / 24.0;
// A face this heavy or heavier (semibold on the 100-900 scale) counts as bold
// and is drawn as it is for a bold request.
constexpr int kBoldWeight = 600;
// FreeType outlines count points and contours in 16 bits.
constexpr size_t kMaxOutlinePoints = 32767;

// FreeType serves only the emboldening, so it starts on the first bold glyph.
// Never released: outlines may be emboldened until exit.
FT_Library FreeType() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return lib;
}

// FreeType's outline form of a glyph, at 64 × font units for precision.
// Each contour is implicitly closed; a closing point equal to the start is
// left out. Coordinates that are not finite or too large for FreeType's
// 26.6 arithmetic refuse the glyph.
bool ToFtOutline(FT_Library lib, const GlyphOutline& in, FT_Outline* out) {
  constexpr float kMaxCoordinate = 1 << 20;  // font units; 64 × this stays far inside FT_Pos
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  bool finite = true;
  auto add = [&](PointF p, char tag) {
    if (!(std::abs(p.x) <= kMaxCoordinate && std::abs(p.y) <= kMaxCoordinate)) {
      finite = false;
      p = {0, 0};
    }
    points.push_back({static_cast<FT_Pos>(std::lround(p.x * 64)),
                      static_cast<FT_Pos>(std::lround(p.y * 64))});
    tags.push_back(tag);
  };
  size_t contourStart = 0;
  auto endContour = [&] {
    if (points.size() > contourStart + 1 && points.back().x == points[contourStart].x &&
        points.back().y == points[contourStart].y && tags.back() == FT_CURVE_TAG_ON) {
      points.pop_back();
      tags.pop_back();
    }
    if (points.size() > contourStart) ends.push_back(static_cast<short>(points.size() - 1));
    contourStart = points.size();
  };
  const PointF* p = in.points.data();
  for (PathVerb verb : in.verbs) {
    switch (verb) {
      case PathVerb::Move:
        endContour();
        add(p[0], FT_CURVE_TAG_ON);
        p += 1;
        break;
      case PathVerb::Line:
        add(p[0], FT_CURVE_TAG_ON);
        p += 1;
        break;
      case PathVerb::Quad:
        add(p[0], FT_CURVE_TAG_CONIC);
        add(p[1], FT_CURVE_TAG_ON);
        p += 2;
        break;
      case PathVerb::Cubic:
        add(p[0], FT_CURVE_TAG_CUBIC);
        add(p[1], FT_CURVE_TAG_CUBIC);
        add(p[2], FT_CURVE_TAG_ON);
        p += 3;
        break;
      case PathVerb::Close:
        endContour();
        break;
    }
  }
  endContour();
  if (!finite || points.empty() || points.size() > kMaxOutlinePoints ||
      ends.size() > kMaxOutlinePoints) {
    return false;
  }
  if (FT_Outline_New(lib, static_cast<FT_UInt>(points.size()), static_cast<FT_Int>(ends.size()),
                     out) != 0) {
    return false;
  }
  std::copy(points.begin(), points.end(), out->points);
  std::copy(tags.begin(), tags.end(), out->tags);
  std::copy(ends.begin(), ends.end(), out->contours);
  return true;
}

struct DecomposeState {
  GlyphOutline* out;
  bool open = false;
};

PointF Unit(const FT_Vector* v) {
  return {static_cast<float>(v->x) / 64.0f, static_cast<float>(v->y) / 64.0f};
}

int OnFtMove(const FT_Vector* to, void* user) {
  auto* s = static_cast<DecomposeState*>(user);
  if (s->open) s->out->verbs.push_back(PathVerb::Close);
  s->out->verbs.push_back(PathVerb::Move);
  s->out->points.push_back(Unit(to));
  s->open = true;
  return 0;
}
int OnFtLine(const FT_Vector* to, void* user) {
  auto* s = static_cast<DecomposeState*>(user);
  s->out->verbs.push_back(PathVerb::Line);
  s->out->points.push_back(Unit(to));
  return 0;
}
int OnFtConic(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* s = static_cast<DecomposeState*>(user);
  s->out->verbs.push_back(PathVerb::Quad);
  s->out->points.push_back(Unit(c));
  s->out->points.push_back(Unit(to));
  return 0;
}
int OnFtCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* s = static_cast<DecomposeState*>(user);
  s->out->verbs.push_back(PathVerb::Cubic);
  s->out->points.push_back(Unit(c1));
  s->out->points.push_back(Unit(c2));
  s->out->points.push_back(Unit(to));
  return 0;
}

}  // namespace

StyledFace Styled(FaceData* face, int32_t style) {
  StyledFace s;
  s.face = face;
  if (face != nullptr) {
    s.embolden = (style & FontStyleBold) != 0 && face->weight < kBoldWeight;
    s.oblique = (style & FontStyleItalic) != 0 && !face->italic;
  }
  return s;
}

// FreeType widens every stroke of the outline by `strength` (growing it to
// the right and up); shifting back by half keeps the thicker glyph centred
// where the regular one was.
void Embolden(float unitsPerEm, GlyphOutline* glyph) {
  FT_Library lib = FreeType();
  FT_Outline outline{};
  if (lib == nullptr || !ToFtOutline(lib, *glyph, &outline)) return;
  const auto strength = static_cast<FT_Pos>(std::lround(unitsPerEm * 64.0 * kEmboldenPerEm));
  GlyphOutline bold;
  if (FT_Outline_EmboldenXY(&outline, strength, strength) == 0) {
    FT_Outline_Translate(&outline, -strength / 2, -strength / 2);
    FT_Outline_Funcs funcs{};
    funcs.move_to = OnFtMove;
    funcs.line_to = OnFtLine;
    funcs.conic_to = OnFtConic;
    funcs.cubic_to = OnFtCubic;
    DecomposeState state{&bold};
    if (FT_Outline_Decompose(&outline, &funcs, &state) == 0) {
      if (state.open) bold.verbs.push_back(PathVerb::Close);
      *glyph = std::move(bold);
    }
  }
  FT_Outline_Done(lib, &outline);
}

}  // namespace calligo::platform::detail
