#include "render/whole_text_path.h"

#include "engine/canvas.h"
#include "engine/whole_text.h"
#include "platform/whole_text.h"

namespace calligo::render {

void AddWholeTextPath(const MeasuredText& measured, const FontInfo& font, const LayoutInfo& layout,
                      platform::Path& path) {
  platform::Path laid(path.GetFillMode());
  platform::AddWholeText(laid, measured.preparedText, WholeTextFamily(font), WholeTextStyle(font),
                         static_cast<float>(font.size), {0, 0}, measured.wholeText);
  const float half = MarginShift(layout);
  platform::Matrix place = platform::Matrix::Translate(half, half);
  if (layout.fitMode != 0) {
    place = place.After(platform::Matrix::Scale(measured.scaleX, measured.scaleY));
  }
  laid.Transform(place);
  path.Append(laid);
}

}  // namespace calligo::render
