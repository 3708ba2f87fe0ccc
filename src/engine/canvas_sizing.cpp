#include "engine/canvas.h"
#include "engine/lum_text_base.h"
#include "engine/rewrap.h"
#include "engine/whole_text.h"
#include "platform/graphics.h"

namespace calligo {

bool CLumTextBase::FitToBox(std::u16string& text, SizeF& size, platform::Graphics& graphics) {
  if (layoutInfo == nullptr || fontInfo == nullptr) return false;
  switch (layoutInfo->fitMode) {
    case 1:
      ScaleIntoBox(size, *layoutInfo);
      return true;
    case 2: {
      text = RewrapText(charBoxes, text, *layoutInfo);
      ClearCharBoxes(charBoxes);
      size = {0, 0};
      if (!MeasureChars(charBoxes, size, graphics, text, 0)) return false;
      StretchToBox(size, *layoutInfo);
      return true;
    }
    default:
      return true;
  }
}

CanvasSize CLumTextBase::MeasureCanvas(std::u16string& preparedText) {
  if (fontInfo == nullptr || styleInfo == nullptr || layoutInfo == nullptr) return {};
  if (layoutInfo->wholeText != 0) return MeasureWholeTextCanvas(*this, preparedText).value_or(CanvasSize{});
  platform::Graphics graphics = platform::Graphics::ForMeasuring();

  ClearCharBoxes(charBoxes);
  SizeF size{0, 0};
  if (!MeasureChars(charBoxes, size, graphics, preparedText, 1)) return {};
  if (!FitToBox(preparedText, size, graphics)) return {};

  const auto canvas = CanvasFromMeasured(size, *fontInfo, *layoutInfo, charBoxes);
  if (!canvas) return {};
  canvasWidth = canvas->width;
  canvasHeight = canvas->height;
  return *canvas;
}

}  // namespace calligo
