#pragma once
// Every field of the request records, named as in the records and visited in
// stream order: text, fontInfo, styleInfo, layoutInfo, prefix, suffix. This
// one list is the field order of the request stream: the host's reader, the
// caller's writer, the JSON form and `calligo decode` all walk it, so none of
// them can disagree with another on a name, a kind or a place.
//
// A visitor provides
//   Int, UInt, Color, Float, String (name, field...)
//   Enum   (name, field..., the names of its values)
//   Box    (name in units of 10 pixels, name in pixels, field...)
//   Stops  (name, list...)
//   Object (name, callable taking the visitor for the inside)
// Each takes one field per record visited: one record for a reader or a
// writer, two when the visitor copies one record into another (the records
// of the caller and the host's, which keep platform objects beside the same
// values). Layers are flat: the PaintInfo head's fields sit next to the
// layer's own. Only the standard library is needed here.

#include <span>
#include <string_view>

namespace calligo::records {

// Readable names of the enumerated layout fields, indexed by their value.
inline constexpr std::string_view kAlignmentNames[] = {"near", "center", "far", "justify", "distribute"};
inline constexpr std::string_view kFitModeNames[] = {"none", "scale", "wrap"};
inline constexpr std::string_view kStretchModeNames[] = {"none", "width", "height", "auto"};

// The box is kept in units of 10 pixels; people give it in pixels. One
// conversion, so the command line and request files agree to the bit.
inline float BoxFromPixels(float pixels) { return pixels / 10.0f; }
inline float PixelsFromBox(float box) { return box * 10.0f; }

// radius, expandEdge, paramRadius. 12 bytes in the stream.
template <class V, class... Blur>
void VisitBlur(V& v, Blur&... b) {
  v.Float("radius", b.radius...);
  v.Int("expandEdge", b.expandEdge...);
  v.Float("paramRadius", b.paramRadius...);
}

// position, color, reserved1...reserved5. 28 bytes.
template <class V, class... Stop>
void VisitColorStop(V& v, Stop&... s) {
  v.Float("position", s.position...);
  v.Color("color", s.color...);
  v.UInt("reserved1", s.reserved1...);
  v.UInt("reserved2", s.reserved2...);
  v.Float("reserved3", s.reserved3...);
  v.UInt("reserved4", s.reserved4...);
  v.UInt("reserved5", s.reserved5...);
}

// enabled, color, gradientMode, gradientType, width, then the stop count and
// the stops. 24 bytes plus 28 per stop.
template <class V, class... Paint>
void VisitPaint(V& v, Paint&... p) {
  v.Int("enabled", p.enabled...);
  v.Color("color", p.color...);
  v.Int("gradientMode", p.gradientMode...);
  v.Int("gradientType", p.gradientType...);
  v.Int("width", p.width...);
  v.Stops("stops", p.stops...);
}

// faceName, size, italic, bold.
template <class V, class... Font>
void VisitFont(V& v, Font&... f) {
  v.String("faceName", f.faceName...);
  v.Int("size", f.size...);
  v.Int("italic", f.italic...);
  v.Int("bold", f.bold...);
}

// Background, face, stroke, outer stroke, shadow.
template <class V, class... Style>
void VisitStyle(V& v, Style&... s) {
  v.Object("background", [&](V& o) {
    VisitPaint(o, s.background.paint...);
    o.Int("reserved", s.background.reserved...);
    o.Int("angle", s.background.angle...);
  });
  v.Object("face", [&](V& o) {
    VisitPaint(o, s.face.paint...);
    o.String("label", s.face.label...);
    o.Int("hollow", s.face.hollow...);
    o.Int("reserved1", s.face.reserved1...);
    o.Int("repeat", s.face.repeat...);
    o.Int("angle", s.face.angle...);
    o.Int("reserved2", s.face.reserved2...);
  });
  v.Object("stroke", [&](V& o) { VisitPaint(o, s.stroke.paint...); });
  v.Object("outerStroke", [&](V& o) {
    VisitPaint(o, s.outerStroke.paint...);
    o.Object("blur", [&](V& b) { VisitBlur(b, s.outerStroke.blur...); });
  });
  v.Object("shadow", [&](V& o) {
    VisitPaint(o, s.shadow.paint...);
    o.Int("angle", s.shadow.angle...);
    o.Object("blur", [&](V& b) { VisitBlur(b, s.shadow.blur...); });
  });
}

// charSpacing, lineSpacing, alignment, leftToRight, vertical, charsPerLine,
// fitMode, stretchMode, wholeText, limitScale, maxScaleX, maxScaleY, scaleX,
// scaleY, boxWidth, boxHeight, finalBlur, margin. 80 bytes.
template <class V, class... Layout>
void VisitLayout(V& v, Layout&... l) {
  v.Int("charSpacing", l.charSpacing...);
  v.Int("lineSpacing", l.lineSpacing...);
  v.Enum("alignment", l.alignment..., std::span(kAlignmentNames));
  v.Int("leftToRight", l.leftToRight...);
  v.Int("vertical", l.vertical...);
  v.Int("charsPerLine", l.charsPerLine...);
  v.Enum("fitMode", l.fitMode..., std::span(kFitModeNames));
  v.Enum("stretchMode", l.stretchMode..., std::span(kStretchModeNames));
  v.Int("wholeText", l.wholeText...);
  v.Int("limitScale", l.limitScale...);
  v.Float("maxScaleX", l.maxScaleX...);
  v.Float("maxScaleY", l.maxScaleY...);
  v.Float("scaleX", l.scaleX...);
  v.Float("scaleY", l.scaleY...);
  v.Box("boxWidth", "boxWidthPx", l.boxWidth...);
  v.Box("boxHeight", "boxHeightPx", l.boxHeight...);
  v.Object("finalBlur", [&](V& b) { VisitBlur(b, l.finalBlur...); });
  v.Float("margin", l.margin...);
}

template <class V, class... Request>
void VisitRequest(V& v, Request&... r) {
  v.String("text", r.text...);
  v.Object("fontInfo", [&](V& o) { VisitFont(o, r.fontInfo...); });
  v.Object("styleInfo", [&](V& o) { VisitStyle(o, r.styleInfo...); });
  v.Object("layoutInfo", [&](V& o) { VisitLayout(o, r.layoutInfo...); });
  v.String("prefix", r.prefix...);
  v.String("suffix", r.suffix...);
}

}  // namespace calligo::records
