#include "render_in_process.h"

#include <cstdint>
#include <utility>

#include "engine/lum_text_base.h"
#include "platform/bitmap.h"

namespace calligo::testing {

std::optional<Image> RenderInProcess(Request& r) {
  CLumTextBase engine;
  engine.SetAffixes(u"", u"");
  engine.SetRequest(r.text, &r.font, &r.style, &r.layout);
  if (r.layout.wholeText != 0) r.layout.vertical = 0;
  std::u16string prepared = engine.PrepareText();
  engine.MeasureCanvas(prepared);
  auto bitmap = platform::Bitmap::Create(engine.canvasWidth, engine.canvasHeight);
  if (!bitmap) return std::nullopt;
  engine.Render(std::move(prepared), &*bitmap);
  Image image{bitmap->Width(), bitmap->Height(), {}};
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  bitmap->CopyStraightArgb(reinterpret_cast<uint8_t*>(image.pixels.data()),
                           static_cast<size_t>(image.width) * 4);
  return image;
}

}  // namespace calligo::testing
