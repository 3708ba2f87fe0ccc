#include "render_in_process.h"

#include <cstdint>
#include <utility>

#include "platform/bitmap.h"
#include "platform/checked.h"
#include "render/request_road.h"

namespace calligo::testing {

std::optional<Image> RenderInProcess(Request& r) {
  const std::u16string none;
  std::optional<platform::Bitmap> bitmap = RunRequestRoad(
      RoadRecords{r.text, none, none, r.font, r.style, r.layout}, platform::kMaxBitmapPixels,
      [](int32_t width, int32_t height) { return platform::Bitmap::Create(width, height); });
  if (!bitmap) return std::nullopt;
  Image image{bitmap->Width(), bitmap->Height(), {}};
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  bitmap->CopyStraightArgb(reinterpret_cast<uint8_t*>(image.pixels.data()),
                           static_cast<size_t>(image.width) * 4);
  return image;
}

}  // namespace calligo::testing
