// Text layout.
//
// The text splits into paragraphs at LF, CR LF and a lone CR (a break at the
// very end of the text opens no further line). Every character is shaped
// alone by HarfBuzz, with kerning and ligatures off: its advance and glyphs
// are then the same wherever it stands, so a character laid out alone gets
// exactly the cell it gets inside the text, which is what lets the engine
// draw characters one by one into measured cells. One shaping of a character
// serves every layout that holds it: measuring the text, drawing it
// character by character, and each repeat (see ShapeStore). A paragraph
// longer than the rectangle (width, or height in vertical text) wraps at ICU
// line-break opportunities, or between characters when no opportunity fits.
//
// Lines then stack at the primary face's line spacing. Horizontal lines run
// left to right from the rectangle's top; vertical columns run top to bottom,
// the first at the rectangle's right edge, each one line spacing wide.
// Alignment places a line along its direction: near at the rectangle's start,
// centre in its middle, far at its end. A zero rectangle length means no
// limit, and the rectangle's start is then the origin that lines are aligned
// around: near lines start there, centred lines are centred on it and far
// lines end there. With a zero width, vertical text places its first
// column's right edge at the rectangle's x.
//
// In vertical text characters whose Vertical_Orientation is U, Tu or Tr stand
// upright, shaped top to bottom (vertical advances and vertical alternates);
// R characters (Latin letters, digits) are shaped horizontally and turned 90°
// clockwise, their baseline one ascender from the column's right edge.

#include "platform/text/text_layout.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

#include "calligo/utf16.h"
#include "platform/deadline.h"
#include "platform/font.h"
#include "platform/string_format.h"
#include "platform/text/text_units.h"

namespace calligo::platform::detail {
namespace {

enum class Orientation : uint8_t { Horizontal, Upright, Rotated };

struct ShapedGlyph {
  int32_t unit = 0;
  FaceData* face = nullptr;
  uint32_t glyph = 0;
  bool embolden = false;
  bool oblique = false;
  Orientation orientation = Orientation::Horizontal;
  float along = 0;  // pixels from the start of its unit's cell
  float offX = 0;   // font units, y up
  float offY = 0;
  float scale = 0;  // pixels per font unit
};

struct LineSpan {
  int32_t begin = 0;
  int32_t end = 0;
  bool wrapped = false;  // ended by wrapping rather than by a paragraph end
};

hb_buffer_t* ShapingBuffer() {
  static HbBufferPtr* buffer = new HbBufferPtr(hb_buffer_create());
  return buffer->get();
}

// Per-character shaping: no kerning, no ligatures, no contextual alternates.
const std::vector<hb_feature_t>& Features() {
  static const std::vector<hb_feature_t> features = [] {
    std::vector<hb_feature_t> f;
    for (const char* s : {"-kern", "-liga", "-clig", "-calt", "-vkrn"}) {
      hb_feature_t feature;
      if (hb_feature_from_string(s, -1, &feature)) f.push_back(feature);
    }
    return f;
  }();
  return features;
}

// One character shaped alone: its glyphs, placed from the start of its cell
// (all of them belong to unit 0: one code point is one cluster), and its
// advance in pixels.
struct CharShape {
  std::vector<ShapedGlyph> glyphs;
  double advance = 0;
};

CharShape ShapeChar(const LayoutRequest& req, std::u16string_view units, char32_t c) {
  const StyledFace face = FaceForChar(*req.family, req.style, c);
  Orientation orient = Orientation::Horizontal;
  if (req.vertical) {
    const int32_t vo = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_VERTICAL_ORIENTATION);
    orient = vo == U_VO_ROTATED ? Orientation::Rotated : Orientation::Upright;
  }
  hb_buffer_t* buf = ShapingBuffer();
  hb_buffer_clear_contents(buf);
  const auto length = static_cast<int>(units.size());
  hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(units.data()), length, 0, length);
  hb_buffer_set_direction(buf, orient == Orientation::Upright ? HB_DIRECTION_TTB
                                                              : HB_DIRECTION_LTR);
  if (!req.language.empty()) {
    hb_buffer_set_language(buf, hb_language_from_string(req.language.data(),
                                                         static_cast<int>(req.language.size())));
  }
  hb_buffer_guess_segment_properties(buf);
  hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  const auto& features = Features();
  hb_shape(face.face->hbFont.get(), buf, features.data(), static_cast<unsigned>(features.size()));

  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
  const double scale = static_cast<double>(req.emSize) / face.face->unitsPerEm;
  CharShape out;
  out.glyphs.reserve(count);
  double pen = 0;
  for (unsigned k = 0; k < count; ++k) {
    const double advance = orient == Orientation::Upright ? -pos[k].y_advance : pos[k].x_advance;
    ShapedGlyph g;
    g.face = face.face;
    g.glyph = info[k].codepoint;
    g.embolden = face.embolden;
    g.oblique = face.oblique;
    g.orientation = orient;
    g.along = static_cast<float>(pen * scale);
    g.offX = static_cast<float>(pos[k].x_offset);
    g.offY = static_cast<float>(pos[k].y_offset);
    g.scale = static_cast<float>(scale);
    out.glyphs.push_back(g);
    out.advance += advance * scale;
    pen += advance;
  }
  return out;
}

// The shapes of characters, kept between layouts. A shape depends on the
// character and on the settings that pick and size its face (family, style,
// em size, direction, language), so the store is one table of characters per
// set of settings. It holds at most kMaxKeptShapes shapes, and starts afresh
// when a text would take it past that.
constexpr size_t kMaxKeptShapes = 1 << 16;

using ShapeSettings = std::tuple<const FamilyData*, int32_t, float, bool, std::string>;
using CharShapes = std::unordered_map<char32_t, CharShape>;

struct ShapeStore {
  std::map<ShapeSettings, CharShapes> bySettings;
  size_t count = 0;
};

ShapeStore& Shapes() {
  static ShapeStore* store = new ShapeStore;
  return *store;
}

// Shapes `text` (a shaping copy) character by character into `adv` and
// `glyphs`, each character's shape taken from the store or made once.
void ShapeCharacters(const LayoutRequest& req, std::u16string_view text, int32_t p0, int32_t p1,
                     CharShapes& shapes, size_t& kept, std::vector<double>& adv,
                     std::vector<ShapedGlyph>& glyphs) {
  for (int32_t i = p0; i < p1;) {
    CheckDeadline();
    const auto length = static_cast<int32_t>(utf16::UnitsAt(text, static_cast<size_t>(i)));
    const char32_t c = utf16::CodePointAt(text, static_cast<size_t>(i));
    auto it = shapes.find(c);
    if (it == shapes.end()) {
      it = shapes.emplace(c, ShapeChar(req, text.substr(static_cast<size_t>(i), length), c)).first;
      ++kept;
    }
    for (ShapedGlyph g : it->second.glyphs) {
      g.unit = i;
      glyphs.push_back(g);
    }
    adv[static_cast<size_t>(i)] = it->second.advance;
    i += length;
  }
}

// Cuts paragraph [p0, p1) into lines no longer than `limit` (0: no limit).
void WrapParagraph(const std::u16string& text, const std::vector<double>& adv, int32_t p0,
                   int32_t p1, double limit, double tolerance, std::vector<LineSpan>* lines) {
  if (!(limit > 0)) {
    lines->push_back({p0, p1, false});
    return;
  }
  std::vector<double> pre(static_cast<size_t>(p1 - p0) + 1, 0.0);
  for (int32_t u = p0; u < p1; ++u) pre[u - p0 + 1] = pre[u - p0] + adv[u];
  // Width of [a, b) without its trailing white space, which may hang.
  auto fitted = [&](int32_t a, int32_t b) {
    while (b > a && IsSpace(text[b - 1])) --b;
    return pre[b - p0] - pre[a - p0];
  };
  auto unitLength = [&](int32_t i) {
    return static_cast<int32_t>(utf16::UnitsAt(text, static_cast<size_t>(i)));
  };
  BreakIteratorPtr breaks;
  int32_t start = p0;
  while (true) {
    if (fitted(start, p1) <= limit + tolerance) {
      lines->push_back({start, p1, false});
      return;
    }
    if (!breaks) {
      UErrorCode err = U_ZERO_ERROR;
      breaks.reset(ubrk_open(UBRK_LINE, "", text.data() + p0, p1 - p0, &err));
      if (U_FAILURE(err)) breaks.reset();
    }
    int32_t best = -1;
    if (breaks) {
      for (int32_t b = ubrk_following(breaks.get(), start - p0); b != UBRK_DONE;
           b = ubrk_next(breaks.get())) {
        const int32_t at = p0 + b;
        if (at >= p1 || fitted(start, at) > limit + tolerance) break;
        best = at;
      }
    }
    if (best < 0) {
      // No opportunity fits: as many whole characters as fit, at least one;
      // zero-width marks stay with the character before them.
      int32_t end = start + unitLength(start);
      while (end < p1) {
        const int32_t next = end + unitLength(end);
        if (adv[end] == 0 || fitted(start, next) <= limit + tolerance) {
          end = next;
        } else {
          break;
        }
      }
      best = end;
    }
    lines->push_back({start, best, best < p1});
    start = best;
    if (start >= p1) return;
  }
}

bool Finite(const RectF& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

}  // namespace

namespace {

// The shaped text, which depends on neither rectangle nor alignment: the
// engine measures a text at no limit and then in its measured rectangle, and
// both layouts share one shaping.
struct ShapedText {
  std::u16string text;  // the shaping copy
  std::vector<double> adv;
  std::vector<ShapedGlyph> glyphs;
  std::vector<std::pair<int32_t, int32_t>> paragraphs;
};

bool Acceptable(const LayoutRequest& req) {
  return req.family != nullptr && std::isfinite(req.emSize) && req.emSize > 0 &&
         req.emSize <= kMaxEmSize && Finite(req.rect) &&
         req.text.size() <= static_cast<size_t>(INT32_MAX) &&
         PrimaryFace(*req.family, req.style).face != nullptr;
}

void ShapeText(const LayoutRequest& req, ShapedText* out) {
  const auto n = static_cast<int32_t>(req.text.size());
  out->text = ShapingCopy(req.text);
  out->adv.assign(static_cast<size_t>(n), 0.0);
  out->glyphs.clear();
  out->glyphs.reserve(static_cast<size_t>(n));
  out->paragraphs.clear();
  if (n == 0) return;
  ShapeStore& store = Shapes();
  if (store.count + static_cast<size_t>(n) > kMaxKeptShapes) {
    store.bySettings.clear();
    store.count = 0;
  }
  CharShapes& shapes = store.bySettings[ShapeSettings{req.family, req.style, req.emSize,
                                                      req.vertical, std::string(req.language)}];
  const std::u16string& text = out->text;
  int32_t start = 0;
  while (true) {
    int32_t end = start;
    while (end < n && !IsLineBreak(text[end])) ++end;
    ShapeCharacters(req, text, start, end, shapes, store.count, out->adv, out->glyphs);
    out->paragraphs.emplace_back(start, end);
    if (end >= n) break;
    const int32_t next = (text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ? end + 2
                                                                                       : end + 1;
    if (next >= n) break;
    start = next;
  }
}

bool PlaceText(const LayoutRequest& req, const ShapedText& shapedText, TextLayout* out) {
  *out = TextLayout{};
  const StyledFace& primary = PrimaryFace(*req.family, req.style);
  const auto n = static_cast<int32_t>(req.text.size());
  out->cells.assign(static_cast<size_t>(n), RectF{});
  out->lineOf.assign(static_cast<size_t>(n), -1);
  out->bounds = {req.rect.x, req.rect.y, 0, 0};
  if (n == 0) return true;
  const std::u16string& text = shapedText.text;
  const std::vector<double>& adv = shapedText.adv;
  const std::vector<ShapedGlyph>& shaped = shapedText.glyphs;

  const double primaryScale = static_cast<double>(req.emSize) / primary.face->unitsPerEm;
  const double lineHeight = primary.face->lineHeight * primaryScale;
  const double ascender = primary.face->ascender * primaryScale;
  const double limit = req.vertical ? req.rect.height : req.rect.width;
  const double tolerance = 1e-4 * req.emSize;

  std::vector<LineSpan> lines;
  for (const auto& [start, end] : shapedText.paragraphs) {
    WrapParagraph(text, adv, start, end, limit, tolerance, &lines);
  }

  // Place the lines and their cells.
  const double origin = req.vertical ? req.rect.y : req.rect.x;
  const double firstRight =
      req.rect.width > 0 ? static_cast<double>(req.rect.x) + req.rect.width : req.rect.x;
  std::vector<double> lineCross(lines.size());  // top of a row, right edge of a column
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (size_t L = 0; L < lines.size(); ++L) {
    const LineSpan& line = lines[L];
    double full = 0;
    for (int32_t u = line.begin; u < line.end; ++u) full += adv[u];
    double aligned = full;
    if (line.wrapped) {
      for (int32_t u = line.end; u > line.begin && IsSpace(text[u - 1]); --u) aligned -= adv[u - 1];
    }
    double along = origin;
    if (req.align == StringAlignmentCenter) {
      along = limit > 0 ? origin + (limit - aligned) / 2 : origin - aligned / 2;
    } else if (req.align == StringAlignmentFar) {
      along = limit > 0 ? origin + limit - aligned : origin - aligned;
    }
    RectF box;
    if (req.vertical) {
      const double right = firstRight - static_cast<double>(L) * lineHeight;
      lineCross[L] = right;
      box = {static_cast<float>(right - lineHeight), static_cast<float>(along),
             static_cast<float>(lineHeight), static_cast<float>(full)};
    } else {
      const double top = req.rect.y + static_cast<double>(L) * lineHeight;
      lineCross[L] = top;
      box = {static_cast<float>(along), static_cast<float>(top), static_cast<float>(full),
             static_cast<float>(lineHeight)};
    }
    out->lines.push_back(box);
    if (L == 0) {
      minX = box.x, minY = box.y, maxX = box.Right(), maxY = box.Bottom();
    } else {
      minX = std::min<double>(minX, box.x), minY = std::min<double>(minY, box.y);
      maxX = std::max<double>(maxX, box.Right()), maxY = std::max<double>(maxY, box.Bottom());
    }
    for (int32_t u = line.begin; u < line.end; ++u) {
      const auto a = static_cast<float>(along);
      const auto w = static_cast<float>(adv[u]);
      out->cells[u] = req.vertical ? RectF{box.x, a, box.width, w} : RectF{a, box.y, w, box.height};
      out->lineOf[u] = static_cast<int32_t>(L);
      along += adv[u];
    }
  }
  if (!lines.empty()) {
    out->bounds = {static_cast<float>(minX), static_cast<float>(minY),
                   static_cast<float>(maxX - minX), static_cast<float>(maxY - minY)};
  }
  if (!Finite(out->bounds)) {
    *out = TextLayout{};
    return false;
  }

  // Place the glyphs in their cells.
  out->glyphs.reserve(shaped.size());
  const Matrix shear = ObliqueShear();
  for (const ShapedGlyph& g : shaped) {
    const int32_t L = out->lineOf[g.unit];
    if (L < 0) continue;
    const RectF& cell = out->cells[g.unit];
    const float s = g.scale;
    Matrix m;
    switch (g.orientation) {
      case Orientation::Horizontal:
        m = {s, 0, 0, -s, cell.x + g.along + s * g.offX,
             static_cast<float>(lineCross[L] + ascender) - s * g.offY};
        break;
      case Orientation::Upright:
        m = {s, 0, 0, -s, static_cast<float>(lineCross[L] - lineHeight / 2) + s * g.offX,
             cell.y + g.along - s * g.offY};
        break;
      case Orientation::Rotated: {
        const float across = static_cast<float>(ascender) - s * g.offY;
        m = {0, s, s, 0, static_cast<float>(lineCross[L]) - across, cell.y + g.along + s * g.offX};
        break;
      }
    }
    if (g.oblique) m = m.After(shear);
    if (!m.IsFinite()) continue;
    out->glyphs.push_back({g.face, g.glyph, g.embolden, m});
  }
  return true;
}

}  // namespace

bool LayOutText(const LayoutRequest& req, TextLayout* out) {
  *out = TextLayout{};
  if (!Acceptable(req)) return false;
  ShapedText shaped;
  ShapeText(req, &shaped);
  return PlaceText(req, shaped, out);
}

namespace {

struct LayoutCache {
  // The last layout and what it was made from: `request` views `text` and
  // `language`, the cache's own copies.
  bool valid = false;
  std::u16string text;
  std::string language;
  LayoutRequest request;
  bool ok = false;
  TextLayout layout;
  // The shaping it used, reusable while text, font and direction stay.
  bool shapedValid = false;
  ShapedText shaped;
};

// A byte comparison: the engine measures a long text in many calls, and the
// character-wise comparison of the string types is several times slower.
bool SameText(std::u16string_view kept, std::u16string_view text) {
  return kept.size() == text.size() &&
         (text.empty() || std::memcmp(kept.data(), text.data(), text.size() * sizeof(char16_t)) == 0);
}

LayoutCache& Cache() {
  static LayoutCache* c = new LayoutCache;
  return *c;
}

}  // namespace

const TextLayout* CachedLayout(const LayoutRequest& req) {
  LayoutCache& c = Cache();
  const LayoutRequest& kept = c.request;
  const bool sameShaping = c.valid && kept.family == req.family && kept.style == req.style &&
                           kept.emSize == req.emSize && kept.vertical == req.vertical &&
                           kept.language == req.language && SameText(kept.text, req.text);
  if (sameShaping && kept.rect == req.rect && kept.align == req.align) {
    return c.ok ? &c.layout : nullptr;
  }
  if (!Acceptable(req)) {
    c.valid = false;
    c.shapedValid = false;
    return nullptr;
  }
  if (!sameShaping || !c.shapedValid) {
    c.valid = false;
    ShapeText(req, &c.shaped);
    c.shapedValid = true;
  }
  c.ok = PlaceText(req, c.shaped, &c.layout);
  c.text.assign(req.text);
  c.language.assign(req.language);
  c.request = req;
  c.request.text = c.text;
  c.request.language = c.language;
  c.valid = true;
  return c.ok ? &c.layout : nullptr;
}

void DropLayoutCache() {
  LayoutCache& c = Cache();
  c.valid = false;
  c.shapedValid = false;
  c.text = std::u16string();
  c.request = LayoutRequest{};
  c.layout = TextLayout{};
  c.shaped = ShapedText{};
  Shapes() = ShapeStore{};
}

}  // namespace calligo::platform::detail
