#include "engine/lum_text_base.h"

namespace calligo {

bool CLumTextBase::MeasureChars(CharBoxList&, SizeF&, platform::Graphics&, const std::u16string&,
                                int32_t) {
  return false;
}

bool CLumTextBase::FitToBox(std::u16string&, SizeF&, platform::Graphics&) { return true; }

CanvasSize CLumTextBase::MeasureCanvas(std::u16string&) { return {}; }

}  // namespace calligo
