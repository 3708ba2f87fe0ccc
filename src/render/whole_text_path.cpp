#include "render/whole_text_path.h"

#include "engine/canvas.h"
#include "engine/lum_text_base.h"
#include "engine/whole_text.h"
#include "platform/whole_text.h"

namespace calligo::render {

void AddWholeTextPath(const CLumTextBase& engine, std::u16string_view text,
                      platform::Path& path) {
  if (engine.fontInfo == nullptr || engine.layoutInfo == nullptr) return;
  const FontInfo& font = *engine.fontInfo;
  const LayoutInfo& layout = *engine.layoutInfo;
  platform::Path laid(path.GetFillMode());
  platform::AddWholeText(laid, text, WholeTextFamily(font), WholeTextStyle(font),
                         static_cast<float>(font.size), {0, 0}, WholeTextSettingsFor(layout, engine.extensions));
  const float half = MarginShift(layout);
  platform::Matrix place = platform::Matrix::Translate(half, half);
  if (layout.fitMode != 0) place = place.After(platform::Matrix::Scale(layout.scaleX, layout.scaleY));
  laid.Transform(place);
  path.Append(laid);
}

}  // namespace calligo::render
