#include "road_call.h"

#include <utility>

#include "platform/platform.h"
#include "render/picture.h"
#include "render/request_road.h"

namespace calligo {

std::optional<client::Image> PaintRecords(RequestRecords& records, int64_t maxPixels) {
  platform::Startup();
  std::optional<client::Image> image;
  RunRequestRoad(records, maxPixels,
                 PaintCanvas([&](CLumTextBase& engine, std::u16string prepared, int32_t width,
                                 int32_t height) {
                   const render::Picture picture =
                       render::RenderPicture(engine, std::move(prepared), width, height);
                   if (!picture.Complete()) return false;
                   image.emplace();
                   image->width = width;
                   image->height = height;
                   image->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
                   picture.WriteStraight(reinterpret_cast<uint8_t*>(image->pixels.data()),
                                         static_cast<size_t>(width) * 4);
                   return true;
                 }));
  return image;
}

}  // namespace calligo
