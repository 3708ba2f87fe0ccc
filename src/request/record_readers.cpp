#include "request/record_readers.h"

#include <algorithm>

namespace calligo {
namespace {

// A slot that the record keeps as unsigned bits (colours, reserved words).
bool ReadBits(RequestReader& r, uint32_t& v) { return r.ReadUInt32(v); }

}  // namespace

bool ReadFontInfo(RequestReader& r, FontInfo& f) {
  return r.ReadString(f.faceName) && r.ReadInt32(f.size) && r.ReadInt32(f.italic) &&
         r.ReadInt32(f.bold);
}

bool ReadBlurInfo(RequestReader& r, BlurInfo& b) {
  float radius = 0;
  int32_t ignoredExpandEdge = 0;
  float ignoredRadius = 0;
  if (!r.ReadFloat32(radius) || !r.ReadInt32(ignoredExpandEdge) ||
      !r.ReadFloat32(ignoredRadius)) {
    return false;
  }
  b.SetRadius(radius);
  return true;
}

bool ReadLayoutInfo(RequestReader& r, LayoutInfo& l) {
  return r.ReadInt32(l.charSpacing) && r.ReadInt32(l.lineSpacing) && r.ReadInt32(l.alignment) &&
         r.ReadInt32(l.leftToRight) && r.ReadInt32(l.vertical) && r.ReadInt32(l.charsPerLine) &&
         r.ReadInt32(l.fitMode) && r.ReadInt32(l.stretchMode) && r.ReadInt32(l.wholeText) &&
         r.ReadInt32(l.limitScale) && r.ReadFloat32(l.maxScaleX) && r.ReadFloat32(l.maxScaleY) &&
         r.ReadFloat32(l.scaleX) && r.ReadFloat32(l.scaleY) && r.ReadFloat32(l.boxWidth) &&
         r.ReadFloat32(l.boxHeight) && ReadBlurInfo(r, l.finalBlur) && r.ReadFloat32(l.margin);
}

bool ReadColorStop(RequestReader& r, ColorStop& s) {
  return r.ReadFloat32(s.position) && ReadBits(r, s.color) && ReadBits(r, s.reserved1) &&
         ReadBits(r, s.reserved2) && r.ReadFloat32(s.reserved3) && ReadBits(r, s.reserved4) &&
         ReadBits(r, s.reserved5);
}

bool ReadPaintInfo(RequestReader& r, PaintInfo& p) {
  int32_t stopCount = 0;
  if (!r.ReadInt32(p.enabled) || !ReadBits(r, p.color) || !r.ReadInt32(p.gradientMode) ||
      !r.ReadInt32(p.gradientType) || !r.ReadInt32(p.width) || !r.ReadInt32(stopCount)) {
    return false;
  }
  // The count is not trusted: room is made for no more stops than the rest
  // of the stream can hold, in one allocation, and a list that outgrows it
  // fails at the stream's end.
  constexpr size_t kStopBytes = 7 * 4;
  if (stopCount > 0) {
    p.stops.reserve(std::min(static_cast<size_t>(stopCount), r.Remaining() / kStopBytes));
  }
  for (int32_t i = 0; i < stopCount; ++i) {
    ColorStop stop;
    if (!ReadColorStop(r, stop)) return false;
    p.stops.push_back(stop);
  }
  return true;
}

bool ReadStyleInfo(RequestReader& r, StyleInfo& s) {
  auto& bg = s.background;
  auto& face = s.face;
  return ReadPaintInfo(r, bg.paint) && r.ReadInt32(bg.reserved) && r.ReadInt32(bg.angle) &&
         ReadPaintInfo(r, face.paint) && r.ReadString(face.label) && r.ReadInt32(face.hollow) &&
         r.ReadInt32(face.reserved1) && r.ReadInt32(face.repeat) && r.ReadInt32(face.angle) &&
         r.ReadInt32(face.reserved2) && ReadPaintInfo(r, s.stroke.paint) &&
         ReadPaintInfo(r, s.outerStroke.paint) && ReadBlurInfo(r, s.outerStroke.blur) &&
         ReadPaintInfo(r, s.shadow.paint) && r.ReadInt32(s.shadow.angle) &&
         ReadBlurInfo(r, s.shadow.blur);
}

}  // namespace calligo
