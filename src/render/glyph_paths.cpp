// The text path: the prepared text turned into outlines in the canvas's pixel
// coordinates, then handed to the compositor.
//
// Character mode places each character alone, centred in the box that
// measurement gave its UTF-16 unit, so a box never receives more than its own
// character; a surrogate pair is one character and goes whole into its high
// unit's box; fit mode then scales the whole path about the margin's corner.
// Whole-text mode lays the text out as it was measured (whole_text_path.h).

#include "render/glyph_paths.h"
#include "render/whole_text_path.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <optional>

#include "engine/canvas.h"
#include "platform/font.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "calligo/utf16.h"

namespace calligo {
namespace render {
namespace {

// Fonts whose full-width yen sign is drawn with the default family. Fixed at
// compile time, so it exists before any request and never changes.
constexpr std::array<std::u16string_view, 27> kYenSignFonts = {
    u"方正舒体",
    u"wide Latin",
    u"tw cen mt condensed extra bold",
    u"elephant",
    u"centaur",
    u"candara",
    u"cambria",
    u"cambria Math",
    u"califormian",
    u"aparajita",
    u"angsanaupc",
    u"方正舒体繁体",
    u"方正舒体简体",
    u"华文行楷",
    u"华文隶书",
    u"华文琥珀",
    u"华文彩云",
    u"华文新魏",
    u"Vivaldi",
    u"Uchen_05",
    u"Tibetan Unicode",
    u"Magneto",
    u"Monotype Scrsiva",
    u"Palace Script M7",
    u"Brush Script M7",
    u"Berlin Sans FB Demi",
    u"Harlow Solid Italic",
};

constexpr std::u16string_view kYenSign = u"\uFFE5";
constexpr std::u16string_view kBoldVerticalFace = u"微软雅黑";
constexpr std::array<std::u16string_view, 3> kBoldVerticalChars = {u"\u6DA6", u"\u829D", u"\u6F6E"};

}  // namespace

bool UsesDefaultFamily(std::u16string_view ch, std::u16string_view faceName, int32_t bold,
                       int32_t vertical) {
  if (ch == kYenSign) {
    for (std::u16string_view name : kYenSignFonts) {
      if (faceName.find(name) != std::u16string_view::npos) return true;
    }
    return false;
  }
  for (std::u16string_view special : kBoldVerticalChars) {
    if (ch == special) return faceName == kBoldVerticalFace && bold != 0 && vertical != 0;
  }
  return false;
}

}  // namespace render

namespace render {

platform::Path BuildTextPath(const MeasuredText& measured, const FontInfo& font,
                             const LayoutInfo& layout) {
  platform::Path textPath(platform::FillMode::Winding);
  const std::u16string_view text = measured.preparedText;

  platform::FontFamily family = platform::FontFamily::FromName(measured.faceName);
  if (!family.IsValid()) family = platform::FontFamily::FromName(kDefaultFaceName);
  int32_t style = platform::FontStyleRegular;
  if (font.bold != 0) style |= platform::FontStyleBold;
  if (font.italic != 0) style |= platform::FontStyleItalic;
  const float emSize = static_cast<float>(font.size);

  platform::StringFormat format;
  if (measured.vertical) format.SetFlags(platform::StringFormatFlagsDirectionVertical);
  format.SetLanguage(measured.language);

  if (layout.wholeText != 0) {
    AddWholeTextPath(measured, font, layout, textPath);
    return textPath;
  } else {
    format.SetAlign(platform::StringAlignmentCenter);
    // The default family, found once the first character needs it.
    std::optional<platform::FontFamily> defaultFamily;
    const size_t count = std::min(measured.boxes.size(), text.size());
    for (size_t i = 0; i < count; ++i) {
      const platform::RectF& box = measured.boxes[i];
      if (platform::IsEmptyBox(box)) continue;
      // A surrogate pair is one character: both units go into the high
      // unit's box, and the low unit is not drawn on its own.
      const bool pair = utf16::StartsPair(text, i);
      const std::u16string_view ch = text.substr(i, pair ? 2 : 1);
      if (UsesDefaultFamily(ch, measured.faceName, font.bold, measured.vertical ? 1 : 0)) {
        if (!defaultFamily) defaultFamily = platform::FontFamily::FromName(kDefaultFaceName);
        textPath.AddString(ch, *defaultFamily, style, emSize, box, format);
      } else {
        textPath.AddString(ch, family, style, emSize, box, format);
      }
      if (pair) ++i;
    }
  }
  if (layout.fitMode != 0) {
    // The boxes start at the margin's corner (half the margin in from the
    // origin); scaling about that corner keeps the margin whole on every
    // side, as the canvas, measured from the scaled size, expects.
    const float half = MarginShift(layout);
    textPath.Transform(platform::Matrix::Translate(half, half)
                           .After(platform::Matrix::Scale(measured.scaleX, measured.scaleY))
                           .After(platform::Matrix::Translate(-half, -half)));
  }
  return textPath;
}

}  // namespace render
}  // namespace calligo
