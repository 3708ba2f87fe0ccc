// Whole-text layout.
//
// The text splits into paragraphs at LF, CR LF and a lone CR (a break at the
// very end opens no further paragraph). Each paragraph is shaped once and
// broken into lines; the frame is the longest line (or the width asked for,
// when wider). Lines stack at the primary face's line height, or more where
// a fallback face on the line reaches higher or lower, plus the line
// spacing. Within a line the glyphs go in visual order: the line's bidi runs
// left to right on the page, and in each run its items, in logical order for
// a left-to-right run and reversed for a right-to-left one, each item's
// glyphs as HarfBuzz ordered them. Character spacing goes between clusters;
// a stretched line (justify, distribute) spreads its slack over its spaces,
// or between its clusters when it has none.

#include "platform/text/whole_text_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/text/line_breaks.h"
#include "platform/text/shaping.h"
#include "platform/text/text_units.h"

namespace calligo::platform::detail {
namespace {

std::vector<std::pair<size_t, size_t>> Paragraphs(std::u16string_view text) {
  std::vector<std::pair<size_t, size_t>> out;
  const size_t n = text.size();
  size_t start = 0;
  while (true) {
    size_t end = start;
    while (end < n && !IsLineBreak(text[end])) ++end;
    out.emplace_back(start, end);
    if (end >= n) break;
    const size_t next = (text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ? end + 2
                                                                                       : end + 1;
    if (next >= n) break;
    start = next;
  }
  return out;
}

struct Paragraph {
  ShapedParagraph shaped;
  std::vector<LineSpan> lines;
};

// The glyphs of a line in visual order.
std::vector<const ShapedGlyph*> VisualGlyphs(const ShapedParagraph& p, const LineSpan& line) {
  std::vector<const ShapedGlyph*> out;
  const auto& items = p.items;
  for (const VisualRun& run : p.bidi.LineRuns(line.start, line.trimmedEnd)) {
    // Items overlapping the run: the first whose end lies beyond its start on.
    auto first = std::upper_bound(items.begin(), items.end(), run.start,
                                  [](int32_t at, const ShapedItem& it) { return at < it.end; });
    auto last = first;
    while (last != items.end() && last->start < run.end) ++last;
    auto emit = [&](const ShapedItem& it) {
      for (size_t g = it.glyphBegin; g < it.glyphEnd; ++g) {
        const ShapedGlyph& glyph = p.glyphs[g];
        if (glyph.cluster >= run.start && glyph.cluster < run.end) out.push_back(&glyph);
      }
    };
    if (run.rightToLeft) {
      for (auto it = last; it != first;) emit(*--it);
    } else {
      for (auto it = first; it != last; ++it) emit(*it);
    }
  }
  return out;
}

bool Stretches(WholeTextAlign align, const LineSpan& line) {
  return align == WholeTextAlign::Distribute || (align == WholeTextAlign::Justify && line.wrapped);
}

}  // namespace

bool LayOutWholeText(const WholeTextRequest& req, PointF origin, WholeTextLayout* out) {
  *out = WholeTextLayout{};
  if (req.family == nullptr || req.settings == nullptr || !std::isfinite(req.emSize) ||
      !(req.emSize > 0) || req.emSize > kMaxEmSize ||
      req.text.size() > static_cast<size_t>(INT32_MAX)) {
    return false;
  }
  const StyledFace& primary = PrimaryFace(*req.family, req.style);
  if (primary.face == nullptr) return false;
  const WholeTextSettings& settings = *req.settings;
  const float spacing = std::isfinite(settings.charSpacing) ? settings.charSpacing : 0.0f;
  const float lineSpacing = std::isfinite(settings.lineSpacing) ? settings.lineSpacing : 0.0f;

  const std::u16string text = ShapingCopy(req.text);
  ShapingOptions options;
  options.family = req.family;
  options.style = req.style;
  options.emSize = req.emSize;
  options.language = settings.language;
  options.features = settings.features;
  options.spaced = spacing != 0;

  LineLimits limits;
  limits.width = std::isfinite(settings.wrapWidth) ? settings.wrapWidth : 0.0f;
  limits.clusters = settings.charsPerLine;
  limits.spacing = spacing;
  limits.tolerance = 1e-4f * req.emSize;

  const auto spans = Paragraphs(text);
  std::vector<Paragraph> paragraphs(spans.size());
  float frame = std::isfinite(settings.frameWidth) ? std::max(settings.frameWidth, 0.0f) : 0.0f;
  int32_t lineCount = 0;
  for (size_t k = 0; k < spans.size(); ++k) {
    Paragraph& para = paragraphs[k];
    const std::u16string_view view =
        std::u16string_view(text).substr(spans[k].first, spans[k].second - spans[k].first);
    ShapeParagraph(view, options, &para.shaped);
    for (char32_t c : para.shaped.missing) {
      if (std::find(out->missing.begin(), out->missing.end(), c) == out->missing.end()) {
        out->missing.push_back(c);
      }
    }
    para.lines = BreakLines(para.shaped, limits);
    for (const LineSpan& line : para.lines) {
      frame = std::max(frame, SpanWidth(para.shaped, line.start, line.trimmedEnd, spacing));
    }
    lineCount += static_cast<int32_t>(para.lines.size());
  }

  // Every line is as tall as the primary face's line, or taller where a
  // fallback face's glyphs reach higher or lower, so that no glyph is cut.
  const float primaryScale = req.emSize / primary.face->unitsPerEm;
  const float primaryAscent = primary.face->ascender * primaryScale;
  const float primaryDescent = primary.face->lineHeight * primaryScale - primaryAscent;
  struct PlacedLine {
    const Paragraph* para;
    const LineSpan* span;
    std::vector<const ShapedGlyph*> glyphs;
    float ascent, descent;
  };
  std::vector<PlacedLine> placed;
  placed.reserve(static_cast<size_t>(lineCount));
  double height = 0;
  for (const Paragraph& para : paragraphs) {
    for (const LineSpan& line : para.lines) {
      PlacedLine pl{&para, &line, VisualGlyphs(para.shaped, line), primaryAscent, primaryDescent};
      const FaceData* last = primary.face;
      for (const ShapedGlyph* g : pl.glyphs) {
        if (g->face == last) continue;
        last = g->face;
        const float ascent = g->face->ascender * g->scale;
        pl.ascent = std::max(pl.ascent, ascent);
        pl.descent = std::max(pl.descent, g->face->lineHeight * g->scale - ascent);
      }
      if (!placed.empty()) height += lineSpacing;
      height += static_cast<double>(pl.ascent) + pl.descent;
      placed.push_back(std::move(pl));
    }
  }
  out->frameWidth = frame;
  out->lines = lineCount;
  out->height = std::max(0.0f, static_cast<float>(height));
  if (!std::isfinite(out->frameWidth) || !std::isfinite(out->height)) {
    *out = WholeTextLayout{};
    return false;
  }

  const Matrix shear = ObliqueShear();
  double top = origin.y;
  for (const PlacedLine& pl : placed) {
    const ShapedParagraph& p = pl.para->shaped;
    const LineSpan& line = *pl.span;
    const float baseline = static_cast<float>(top) + pl.ascent;
    top += static_cast<double>(pl.ascent) + pl.descent + lineSpacing;
    {
      const float width = SpanWidth(p, line.start, line.trimmedEnd, spacing);
      const float slack = frame - width;
      const bool rtl = p.bidi.RightToLeft();

      float offset = 0;          // from the frame's left edge
      float perSpace = 0;        // stretching
      float perCluster = 0;
      if (Stretches(settings.align, line) && slack > 0) {
        int32_t spaces = 0;
        for (int32_t i = line.start; i < line.trimmedEnd; ++i) {
          if (p.clusterStart[static_cast<size_t>(i)] && IsSpace(p.text[static_cast<size_t>(i)])) {
            ++spaces;
          }
        }
        const int32_t clusters = ClusterCount(p, line.start, line.trimmedEnd);
        if (spaces > 0) {
          perSpace = slack / static_cast<float>(spaces);
        } else if (clusters > 1) {
          perCluster = slack / static_cast<float>(clusters - 1);
        } else if (rtl) {
          offset = slack;
        }
      } else {
        switch (settings.align) {
          case WholeTextAlign::Center:
            offset = slack / 2;
            break;
          case WholeTextAlign::Far:
            offset = rtl ? 0 : slack;
            break;
          default:  // near, and the lines justify leaves unstretched
            offset = rtl ? slack : 0;
            break;
        }
      }

      float pen = origin.x + offset;
      int32_t previous = INT32_MIN;
      bool previousSpace = false;
      for (const ShapedGlyph* g : pl.glyphs) {
        if (g->cluster != previous) {
          if (previous != INT32_MIN) pen += spacing + perCluster + (previousSpace ? perSpace : 0);
          previous = g->cluster;
          previousSpace = IsSpace(p.text[static_cast<size_t>(g->cluster)]);
        }
        const float s = g->scale;
        Matrix m{s, 0, 0, -s, pen + g->offX, baseline - g->offY};
        if (g->oblique) m = m.After(shear);
        pen += g->advance;
        if (!m.IsFinite()) continue;
        out->glyphs.push_back({g->face, g->glyph, g->embolden, m});
      }
    }
  }
  return true;
}

}  // namespace calligo::platform::detail
