#include "fuzz/font_entry.h"

#include "calligo/utf16.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/path.h"
#include "platform/string_format.h"
#include "platform/text/font_registry.h"
#include "platform/text/text_layout.h"

namespace calligo::fuzz {
namespace {

using platform::detail::FaceData;
using platform::detail::FamilyData;

// Latin with a ligature candidate and a combining mark, CJK with full-width
// punctuation (vertical alternates), a supplementary character, a line break.
constexpr std::u16string_view kText = u"Ag fi\u0301 字，。\r\n\U0002000B I|";
// Glyphs reached by id whatever the text maps to: the face's first ones.
constexpr uint32_t kGlyphsById = 24;

void AppendOutline(const platform::detail::GlyphOutline& outline, const platform::Matrix& m,
                   platform::Path& path) {
  const platform::PointF* p = outline.points.data();
  const platform::PointF* end = p + outline.points.size();
  for (platform::PathVerb verb : outline.verbs) {
    const size_t need = verb == platform::PathVerb::Cubic  ? 3
                        : verb == platform::PathVerb::Quad ? 2
                        : verb == platform::PathVerb::Close ? 0
                                                            : 1;
    if (static_cast<size_t>(end - p) < need) {
      std::fprintf(stderr, "fuzz check failed: outline verbs ask for more points than it has\n");
      std::abort();
    }
    switch (verb) {
      case platform::PathVerb::Move: path.MoveTo(m.Apply(p[0])); break;
      case platform::PathVerb::Line: path.LineTo(m.Apply(p[0])); break;
      case platform::PathVerb::Quad: path.QuadTo(m.Apply(p[0]), m.Apply(p[1])); break;
      case platform::PathVerb::Cubic: path.CubicTo(m.Apply(p[0]), m.Apply(p[1]), m.Apply(p[2])); break;
      case platform::PathVerb::Close: path.Close(); break;
    }
    p += need;
  }
}

}  // namespace

void LoadFontBytes(std::span<const uint8_t> bytes) {
  namespace detail = platform::detail;
  if (bytes.size() > UINT32_MAX) return;
  detail::HbBlobPtr blob(hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<unsigned>(bytes.size()),
                                        HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr));
  std::unique_ptr<FaceData> face = detail::FaceFromBlob(blob.get(), 0);
  if (!face) return;

  // A family of this one face in every style, as the registry would resolve
  // it; every character stays with the face (no fallback through the
  // installed fonts), so only the bytes under test are read.
  FamilyData family;
  family.name = "fuzz";
  for (int32_t style = 0; style < 4; ++style) {
    detail::StyleSlot& slot = family.slots[style];
    slot.resolved = true;
    slot.primary = detail::Styled(face.get(), style);
    for (size_t i = 0; i < kText.size(); ++i) {
      slot.byChar.emplace(utf16::CodePointAt(kText, i), slot.primary);
    }
  }

  platform::Path path(platform::FillMode::Winding);
  for (int32_t style = 0; style < 4; ++style) {
    for (int layout = 0; layout < 3; ++layout) {
      detail::LayoutRequest req;
      req.text = kText;
      req.family = &family;
      req.style = style;
      req.emSize = 32;
      req.vertical = layout == 1;
      req.rect = layout == 2 ? platform::RectF{0, 0, 40, 0} : platform::RectF{};
      req.align = layout == 2 ? platform::StringAlignmentCenter : platform::StringAlignmentNear;
      detail::TextLayout laid;
      if (!detail::LayOutText(req, &laid)) continue;
      for (const detail::PlacedGlyph& g : laid.glyphs) {
        AppendOutline(detail::OutlineOf(*g.face, g.glyph, g.embolden), g.transform, path);
      }
    }
  }
  const uint32_t glyphs = std::min(hb_face_get_glyph_count(face->hbFace.get()), kGlyphsById);
  for (uint32_t g = 0; g < glyphs; ++g) {
    for (bool embolden : {false, true}) {
      AppendOutline(detail::OutlineOf(*face, g, embolden), platform::Matrix{}, path);
    }
  }
  (void)path.ControlBounds();
  // The layout keeps shapes by family and face, which end here.
  detail::DropLayoutCache();
}

}  // namespace calligo::fuzz
