// Glyph outlines of laid-out text appended to a path.

#include <cmath>
#include <mutex>

#include "font.h"
#include "path.h"
#include "string_format.h"
#include "text/font_registry.h"
#include "text/text_layout.h"

#include "platform/deadline.h"

namespace calligo::platform {

void detail::AppendGlyphOutlines(const std::vector<PlacedGlyph>& glyphs, Path& path) {
  for (const PlacedGlyph& g : glyphs) {
    CheckDeadline();
    const GlyphOutline& outline = OutlineOf(*g.face, g.glyph, g.embolden);
    const Matrix& m = g.transform;
    const PointF* p = outline.points.data();
    for (PathVerb verb : outline.verbs) {
      switch (verb) {
        case PathVerb::Move:
          path.MoveTo(m.Apply(p[0]));
          p += 1;
          break;
        case PathVerb::Line:
          path.LineTo(m.Apply(p[0]));
          p += 1;
          break;
        case PathVerb::Quad:
          path.QuadTo(m.Apply(p[0]), m.Apply(p[1]));
          p += 2;
          break;
        case PathVerb::Cubic:
          path.CubicTo(m.Apply(p[0]), m.Apply(p[1]), m.Apply(p[2]));
          p += 3;
          break;
        case PathVerb::Close:
          path.Close();
          break;
      }
    }
  }
}

// Lays the text out exactly as measuring does and appends each glyph's
// outline, transformed into place. The layout is not the kept one, so drawing
// character by character leaves the measured whole text cached.
Status Path::AddString(std::u16string_view text, const FontFamily& family, int32_t style,
                       float emSize, const RectF& layout, const StringFormat& format) {
  if (!family.IsValid()) return Fail(Status::InvalidParameter);
  detail::LayoutRequest req;
  req.text = text;
  req.family = family.Data();
  req.style = style;
  req.emSize = emSize;
  req.rect = layout;
  req.align = format.Align();
  req.vertical = format.IsVertical();
  req.language = format.Language();

  std::lock_guard lock(detail::FontLock());
  detail::TextLayout laid;
  if (!detail::LayOutText(req, &laid)) return Fail(Status::InvalidParameter);
  detail::AppendGlyphOutlines(laid.glyphs, *this);
  return Status::Ok;
}

}  // namespace calligo::platform
