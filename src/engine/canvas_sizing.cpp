#include <optional>
#include <utility>

#include "engine/canvas.h"
#include "engine/lum_text_base.h"
#include "engine/rewrap.h"
#include "engine/whole_text.h"
#include "engine/word_wrap.h"
#include "platform/font.h"
#include "platform/graphics.h"

namespace calligo {

bool CLumTextBase::FitToBox(std::u16string& text, SizeF& size, platform::Graphics& graphics) {
  if (layoutInfo == nullptr || fontInfo == nullptr) return false;
  switch (settings.fitMode) {
    case 1:
      ScaleIntoBox(size, settings);
      return true;
    case 2: {
      if (WrapsAtOpportunities()) {
        // Words stay whole; charsPerLine, when set, caps the lines too.
        const std::u16string_view body = std::u16string_view(text).substr(0, text.size() - 1);
        LineFits fits = FitsBoxLength(charBoxes, body, settings.vertical != 0, BoxLength(settings));
        if (settings.charsPerLine > 0) {
          fits = FitsBoth(std::move(fits), FitsClusterCount(body, settings.charsPerLine));
        }
        text = WrapAtOpportunities(body, settings, extensions.language, fits);
      } else {
        text = RewrapText(charBoxes, text, settings);
      }
      ClearCharBoxes(charBoxes);
      size = {0, 0};
      if (!MeasureChars(charBoxes, size, graphics, text, 0)) return false;
      StretchToBox(size, settings);
      return true;
    }
    default:
      return true;
  }
}

MeasuredText CLumTextBase::MeasureCanvas(std::u16string preparedText) {
  MeasuredText measured;
  if (fontInfo == nullptr || styleInfo == nullptr || layoutInfo == nullptr) return measured;
  measured.language = extensions.language;
  std::optional<CanvasSize> canvas;
  if (settings.wholeText != 0) {
    measured.wholeText = WholeTextSettingsFor(settings, extensions);
    canvas = MeasureWholeTextCanvas(*this, preparedText, measured.missing);
  } else {
    platform::Graphics graphics = platform::Graphics::ForMeasuring();
    ClearCharBoxes(charBoxes);
    SizeF size{0, 0};
    if (!MeasureChars(charBoxes, size, graphics, preparedText, 1)) return measured;
    if (!FitToBox(preparedText, size, graphics)) return measured;
    canvas = CanvasFromMeasured(size, *fontInfo, settings, charBoxes);
    // The faces that draw each character are those whole text would use.
    measured.missing = platform::CharactersWithoutGlyph(
        preparedText, platform::FontFamily::FromName(faceName), WholeTextStyle(*fontInfo));
  }
  if (!canvas) return measured;
  measured.preparedText = std::move(preparedText);
  measured.boxes = std::move(charBoxes);
  measured.canvas = *canvas;
  measured.scaleX = settings.scaleX;
  measured.scaleY = settings.scaleY;
  measured.faceName = faceName;
  measured.vertical = settings.vertical != 0;
  return measured;
}

}  // namespace calligo
