#include "render_in_process.h"

#include <cstdint>

#include "platform/checked.h"
#include "render/request_road.h"

namespace calligo::testing {

std::optional<Image> RenderInProcess(const Request& r) {
  const std::u16string none;
  Image image;
  const bool painted =
      PaintRequest(RoadRecords{r.text, none, none, r.font, r.style, r.layout, &r.extensions},
                   platform::kMaxBitmapPixels, [&](int32_t width, int32_t height) {
                     image = Image{width, height, {}};
                     image.pixels.resize(static_cast<size_t>(width) * height);
                     return PixelTarget{reinterpret_cast<uint8_t*>(image.pixels.data()),
                                        static_cast<size_t>(width) * 4, PixelForm::kStraight};
                   });
  if (!painted) return std::nullopt;
  return image;
}

}  // namespace calligo::testing
