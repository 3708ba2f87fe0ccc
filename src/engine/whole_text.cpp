#include "engine/whole_text.h"

#include "engine/lum_text_base.h"
#include "engine/rewrap.h"

namespace calligo {

platform::WholeTextSettings WholeTextSettingsFor(const LayoutInfo& layout,
                                                 const records::RequestExtensions& extensions) {
  platform::WholeTextSettings s;
  s.language = extensions.language;
  s.features = extensions.features;
  if (layout.alignment >= kAlignNear && layout.alignment <= kAlignDistribute) {
    s.align = static_cast<platform::WholeTextAlign>(layout.alignment);
  }
  s.charSpacing = static_cast<float>(layout.charSpacing);
  s.lineSpacing = static_cast<float>(layout.lineSpacing);
  if (layout.fitMode == 2) {
    s.wrapWidth = BoxLength(layout);
    if (layout.alignment == kAlignJustify || layout.alignment == kAlignDistribute) {
      s.frameWidth = s.wrapWidth;
    }
  } else {
    s.charsPerLine = layout.charsPerLine;
  }
  return s;
}

platform::FontFamily WholeTextFamily(const FontInfo& font) {
  platform::FontFamily family = platform::FontFamily::FromName(font.faceName);
  if (!family.IsValid()) family = platform::FontFamily::FromName(kDefaultFaceName);
  return family;
}

int32_t WholeTextStyle(const FontInfo& font) {
  int32_t style = platform::FontStyleRegular;
  if (font.bold != 0) style |= platform::FontStyleBold;
  if (font.italic != 0) style |= platform::FontStyleItalic;
  return style;
}

std::optional<CanvasSize> MeasureWholeTextCanvas(CLumTextBase& engine, std::u16string_view text,
                                                 std::vector<char32_t>& missing) {
  if (engine.fontInfo == nullptr || engine.layoutInfo == nullptr) return std::nullopt;
  const FontInfo& font = *engine.fontInfo;
  // The engine's working layout: the fit scales go there, not to the record.
  LayoutInfo& layout = engine.settings;
  const auto metrics =
      platform::MeasureWholeText(text, WholeTextFamily(font), WholeTextStyle(font),
                                 static_cast<float>(font.size), WholeTextSettingsFor(layout, engine.extensions));
  if (!metrics) return std::nullopt;
  missing.clear();
  for (const platform::MissingCharacter& m : metrics->missing) missing.push_back(m.codePoint);
  platform::SizeF size = metrics->size;
  if (layout.fitMode == 1) ScaleIntoBox(size, layout);
  if (layout.fitMode == 2) StretchToBox(size, layout);
  CLumTextBase::ClearCharBoxes(engine.charBoxes);
  const auto canvas = CanvasFromMeasured(size, font, layout, engine.charBoxes);
  if (!canvas) return std::nullopt;
  return canvas;
}

}  // namespace calligo
