#include "engine/lum_text_base.h"

namespace calligo {

void CLumTextBase::SetRequest(std::u16string text, FontInfo* font, StyleInfo* style,
                              LayoutInfo* layout) {
  sourceText = prefix + text + suffix;
  fontInfo = font;
  styleInfo = style;
  layoutInfo = layout;
}

std::u16string CLumTextBase::PrepareText() {
  if (fontInfo == nullptr) return {};
  return sourceText + u'\r';
}

}  // namespace calligo
