#pragma once
// The text engine: measures one render request, in this order: SetAffixes,
// SetRequest, PrepareText (PrepareRequestText: with the request's whole-text
// rules), MeasureCanvas (which fits the text to the request's box with
// FitToBox). Measuring gives a value, MeasuredText, and painting takes it
// (render/: Render, then ComposeLayers). The request's records are only
// read: what a request works out while it runs (the family used, the fit
// scales, the direction whole text is laid out in) lives in the engine and
// then in the measured value. render/request_road.h runs the whole sequence;
// callers use it rather than repeating it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/arrange.h"
#include "engine/canvas.h"
#include "platform/geometry.h"
#include "platform/whole_text.h"
#include "request/font_info.h"
#include "request/layout_info.h"
#include "request/style_info.h"

namespace calligo {

namespace platform {
class Graphics;
}  // namespace platform

using platform::RectF;
using platform::SizeF;

// A measured request: everything painting needs beyond the records.
struct MeasuredText {
  // The text drawn: prepared, and in fit mode 2 re-wrapped into the box.
  std::u16string preparedText;
  // One box per UTF-16 unit of preparedText, in canvas pixels.
  CharBoxList boxes;
  // {0, 0} when the request could not be measured.
  CanvasSize canvas;
  // What the path is scaled by about the canvas origin in a fit mode: the
  // scales fit modes 1 and 2 found, else the layout's own.
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  // The family measured and drawn: the requested one, or the default family
  // when the requested one is not installed.
  std::u16string faceName;
  // Lines run as columns. Whole text is laid out horizontally whatever the
  // request asked.
  bool vertical = false;
  // How whole text was set when it was measured, so that it is drawn alike.
  platform::WholeTextSettings wholeText;
  // The text's language (BCP 47, from the request's extensions), handed to
  // shaping in both modes; empty: none.
  std::string language;
  // Characters that no face of the family drawn (faceName, or the default
  // family when it is not installed) nor any fallback face can draw, each
  // once, in text order. They are drawn as the face's missing-glyph mark (or
  // not at all); the caller reports them.
  std::vector<char32_t> missing;
};

// CharBoxList (arrange.h): one box per UTF-16 unit of the measured text, at
// the same index. CanvasSize: canvas.h.

class CLumTextBase {
 public:
  CLumTextBase() = default;
  CLumTextBase(const CLumTextBase&) = delete;
  CLumTextBase& operator=(const CLumTextBase&) = delete;

  // Must come before SetRequest, which joins the affixes held at that moment.
  void SetAffixes(std::u16string newPrefix, std::u16string newSuffix);
  // Binds the records (read only; they must outlive the engine) and joins
  // the text with the affixes, rewritten for the reading direction.
  void SetRequest(std::u16string text, const FontInfo* font, const StyleInfo* style,
                  const LayoutInfo* layout);
  // The prepared text: sourceText wrapped and reordered, ending with one CR.
  std::u16string PrepareText() const;
  // PrepareText as a whole request needs it: whole text is laid out
  // horizontally (the engine's `settings.vertical` is cleared, so every later
  // step works horizontally), and whole text that asked for vertical lines
  // gets them in reverse order (ReverseLineOrder). Other requests: PrepareText.
  std::u16string PrepareRequestText();
  // Measures the prepared text: the boxes, fitted to the request's box, and
  // the canvas in whole pixels. In fit mode 2 the text is replaced by its
  // re-wrapped form. A canvas of {0, 0} when it cannot be measured (no
  // records bound, an empty text, a size out of range).
  MeasuredText MeasureCanvas(std::u16string preparedText);
  // Fits text and measured size to the request's box (fit modes 1 and 2).
  bool FitToBox(std::u16string& text, SizeF& size, platform::Graphics& graphics);

  bool MeasureChars(CharBoxList& boxes, SizeF& measuredSize, platform::Graphics& graphics,
                    const std::u16string& text, int32_t firstPass);
  static void ClearCharBoxes(CharBoxList& boxes) { boxes.clear(); }
  // Moves the boxes for spacing and alignment (arrange.h) and grows `bounds`
  // over them; false when the engine holds no FontInfo or LayoutInfo.
  bool ArrangeChars(CharBoxList& boxes, const std::u16string& text, SizeF& measuredSize,
                    RectF& bounds, size_t n, int32_t firstPass);

  std::u16string prefix;
  std::u16string suffix;
  std::u16string sourceText;
  const FontInfo* fontInfo = nullptr;
  const StyleInfo* styleInfo = nullptr;
  const LayoutInfo* layoutInfo = nullptr;
  // The engine's working copy of the layout: the request's, with `vertical`
  // cleared for whole text and the fit scales written by FitToBox.
  LayoutInfo settings;
  // The family measured with; the requested one until measuring finds it
  // missing.
  std::u16string faceName;
  records::RequestExtensions extensions;  // from the request trailer
  // Character mode wraps at line-break opportunities rather than in cells.
  bool WrapsAtOpportunities() const { return extensions.wrapAt == records::kWrapAtOpportunities; }
  CharBoxList charBoxes;
};

}  // namespace calligo
