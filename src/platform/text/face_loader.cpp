#include "platform/text/face_loader.h"

#include <hb-ot.h>

#include <map>
#include <utility>

#include "platform/text/font_file_open.h"
#include "platform/text/synthetic_styles.h"

namespace calligo::platform::detail {
namespace {

// Deliberately never destroyed: faces may be used until exit. A null entry
// is a file that failed to load.
std::map<std::pair<std::string, int>, std::unique_ptr<FaceData>>& Faces() {
  static auto* faces = new std::map<std::pair<std::string, int>, std::unique_ptr<FaceData>>;
  return *faces;
}

// Outlines come from HarfBuzz's glyph drawing, in font units.
void OnMove(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  auto* out = static_cast<GlyphOutline*>(data);
  out->verbs.push_back(PathVerb::Move);
  out->points.push_back({x, y});
}
void OnLine(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  auto* out = static_cast<GlyphOutline*>(data);
  out->verbs.push_back(PathVerb::Line);
  out->points.push_back({x, y});
}
void OnQuad(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y,
            void*) {
  auto* out = static_cast<GlyphOutline*>(data);
  out->verbs.push_back(PathVerb::Quad);
  out->points.push_back({cx, cy});
  out->points.push_back({x, y});
}
void OnCubic(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
             float c2y, float x, float y, void*) {
  auto* out = static_cast<GlyphOutline*>(data);
  out->verbs.push_back(PathVerb::Cubic);
  out->points.push_back({c1x, c1y});
  out->points.push_back({c2x, c2y});
  out->points.push_back({x, y});
}
void OnClose(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
  static_cast<GlyphOutline*>(data)->verbs.push_back(PathVerb::Close);
}

hb_draw_funcs_t* DrawFuncs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, OnMove, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, OnLine, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, OnQuad, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, OnCubic, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, OnClose, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

void DrawGlyph(hb_font_t* font, uint32_t glyph, GlyphOutline* out) {
#if HB_VERSION_ATLEAST(7, 0, 0)
  hb_font_draw_glyph(font, glyph, DrawFuncs(), out);
#else
  hb_font_get_glyph_shape(font, glyph, DrawFuncs(), out);
#endif
}

}  // namespace

// Only sfnt fonts (TrueType, OpenType, collections of them) are used; any
// other file, and a font whose glyph count HarfBuzz cannot read, gives no face.
std::unique_ptr<FaceData> FaceFromBlob(hb_blob_t* blob, int index) {
  auto face = std::make_unique<FaceData>();
  face->index = index;
  face->blob.reset(hb_blob_reference(blob));
  face->hbFace.reset(hb_face_create(blob, static_cast<unsigned>(index & 0xFFFF)));
  if (!face->hbFace || hb_face_get_glyph_count(face->hbFace.get()) == 0) return nullptr;
  const unsigned upem = hb_face_get_upem(face->hbFace.get());
  face->hbFont.reset(hb_font_create(face->hbFace.get()));
  hb_ot_font_set_funcs(face->hbFont.get());
  hb_font_set_scale(face->hbFont.get(), static_cast<int>(upem), static_cast<int>(upem));
  if ((index >> 16) > 0) {
    hb_font_set_var_named_instance(face->hbFont.get(), static_cast<unsigned>((index >> 16) - 1));
  }
  face->unitsPerEm = static_cast<float>(upem);
  // Ascender, descender and line gap as the font states them (hhea, or the
  // OS/2 typographic values when the font asks for those).
  hb_font_extents_t ext{};
  hb_font_get_h_extents(face->hbFont.get(), &ext);
  const float ascender = static_cast<float>(ext.ascender);
  const float descender = -static_cast<float>(ext.descender);
  float height = ascender + descender + static_cast<float>(ext.line_gap);
  if (!(height > 0)) height = ascender + descender;
  if (!(height > 0)) height = face->unitsPerEm * 1.2f;
  face->ascender = ascender > 0 ? ascender : height * 0.8f;
  face->lineHeight = height;
  // The style comes from the file. A fontconfig match is no witness: desktop
  // configurations rewrite its weight and slant to what was asked for when
  // they plan to synthesize it themselves (a matrix and an embolden flag
  // that nothing here reads).
  face->weight = static_cast<int>(hb_style_get_value(face->hbFont.get(), HB_STYLE_TAG_WEIGHT));
  face->italic = hb_style_get_value(face->hbFont.get(), HB_STYLE_TAG_ITALIC) != 0 ||
                 hb_style_get_value(face->hbFont.get(), HB_STYLE_TAG_SLANT_ANGLE) != 0;
  return face;
}

FaceData* LoadFace(const std::string& file, int index) {
  auto& faces = Faces();
  const auto key = std::make_pair(file, index);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second.get();
  // Only a regular file is read, whichever list named it (MapFontFile).
  HbBlobPtr blob = MapFontFile(file);
  std::unique_ptr<FaceData> face = blob ? FaceFromBlob(blob.get(), index) : nullptr;
  if (face) face->file = file;
  FaceData* result = face.get();
  faces.emplace(key, std::move(face));
  return result;
}

bool HasGlyph(const FaceData& face, char32_t c) {
  hb_codepoint_t g = 0;
  return hb_font_get_nominal_glyph(face.hbFont.get(), c, &g) && g != 0;
}

// Unhinted outlines in font units, as the font defines them.
const GlyphOutline& OutlineOf(FaceData& face, uint32_t glyph, bool embolden) {
  const uint32_t key = (glyph << 1) | (embolden ? 1u : 0u);
  auto it = face.outlines.find(key);
  if (it != face.outlines.end()) return it->second;
  GlyphOutline out;
  if (embolden) {
    out = OutlineOf(face, glyph, false);
    Embolden(face.unitsPerEm, &out);
  } else {
    DrawGlyph(face.hbFont.get(), glyph, &out);
  }
  return face.outlines.emplace(key, std::move(out)).first->second;
}

}  // namespace calligo::platform::detail
