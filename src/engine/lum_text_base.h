#pragma once
// The text engine: carries one render request from the records to the
// finished bitmap, in this order: SetAffixes, SetRequest, PrepareRequestText
// (PrepareText with the request's whole-text rules), MeasureCanvas, Render.
// render/request_road.h runs that whole sequence; callers use it rather than
// repeating it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/arrange.h"
#include "engine/canvas.h"
#include "platform/font.h"
#include "platform/geometry.h"
#include "request/font_info.h"
#include "request/layout_info.h"
#include "request/style_info.h"

namespace calligo {

namespace platform {
class Bitmap;
class Graphics;
class Path;
}  // namespace platform

using platform::RectF;
using platform::SizeF;

// CharBoxList (arrange.h): one box per UTF-16 unit of the measured text, at
// the same index. CanvasSize: canvas.h.

class CLumTextBase {
 public:
  CLumTextBase();
  virtual ~CLumTextBase();
  CLumTextBase(const CLumTextBase&) = delete;
  CLumTextBase& operator=(const CLumTextBase&) = delete;

  // The prepared text: sourceText wrapped and reordered, ending with one CR.
  virtual std::u16string PrepareText();
  // PrepareText as a whole request needs it: whole text is laid out
  // horizontally (`vertical` of the LayoutInfo is cleared, so every later
  // step works horizontally), and whole text that asked for vertical lines
  // gets them in reverse order (ReverseLineOrder). Other requests: PrepareText.
  std::u16string PrepareRequestText();
  // Must come before SetRequest, which joins the affixes held at that moment.
  virtual void SetAffixes(std::u16string newPrefix, std::u16string newSuffix);
  // Fits text and measured size to the request's box (fit modes 1 and 2).
  virtual bool FitToBox(std::u16string& text, SizeF& size, platform::Graphics& graphics);
  // Paints the text path into the bitmap, layer by layer.
  virtual void ComposeLayers(platform::Path* textPath, platform::Graphics* graphics,
                             platform::Bitmap* bitmap, int32_t drawBackground,
                             int32_t applyFinalBlur, StyleInfo* styleOverride,
                             FontInfo* fontOverride);

  void SetRequest(std::u16string text, FontInfo* font, StyleInfo* style, LayoutInfo* layout);
  // Canvas size in whole pixels, also left in canvasWidth and canvasHeight.
  // In fit mode 2 the text is replaced by its re-wrapped form.
  CanvasSize MeasureCanvas(std::u16string& preparedText);
  // Draws the prepared text into the bitmap; null draws nothing.
  void Render(std::u16string preparedText, platform::Bitmap* bitmap);

  bool MeasureChars(CharBoxList& boxes, SizeF& measuredSize, platform::Graphics& graphics,
                    const std::u16string& text, int32_t firstPass);
  static void ClearCharBoxes(CharBoxList& boxes) { boxes.clear(); }
  // Moves the boxes for spacing and alignment (arrange.h) and grows `bounds`
  // over them; false when the engine holds no FontInfo or LayoutInfo.
  bool ArrangeChars(CharBoxList& boxes, const std::u16string& text, SizeF& measuredSize,
                    RectF& bounds, size_t n, int32_t firstPass);

  int32_t canvasWidth = 0;
  int32_t canvasHeight = 0;
  platform::FontFamily defaultFamily;
  std::u16string prefix;
  std::u16string suffix;
  std::u16string sourceText;
  FontInfo* fontInfo = nullptr;
  StyleInfo* styleInfo = nullptr;
  LayoutInfo* layoutInfo = nullptr;
  records::RequestExtensions extensions;  // from the request trailer
  CharBoxList charBoxes;
};

}  // namespace calligo
