#include "road_call.h"

#include "platform/platform.h"
#include "render/request_road.h"

namespace calligo {

std::optional<client::Image> PaintRecords(const RequestRecords& records, int64_t maxPixels) {
  client::Image image;
  const bool painted =
      PaintRequest(RoadOf(records), maxPixels, [&](int32_t width, int32_t height) {
        image.width = width;
        image.height = height;
        image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        return PixelTarget{reinterpret_cast<uint8_t*>(image.pixels.data()),
                           static_cast<size_t>(width) * 4, PixelForm::kStraight};
      });
  if (!painted) return std::nullopt;
  return image;
}

std::optional<std::pair<int32_t, int32_t>> MeasureRecords(const RequestRecords& records, int64_t maxPixels) {
  platform::Startup();
  std::optional<std::pair<int32_t, int32_t>> size;
  RunRequestRoad(
      RoadOf(records), maxPixels,
      [&](int32_t width, int32_t height) {
        size.emplace(width, height);
        return false;  // measured: nothing to paint
      },
      [](const render::Picture&) { return false; });
  return size;
}

}  // namespace calligo
