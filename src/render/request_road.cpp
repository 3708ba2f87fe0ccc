#include "render/request_road.h"

#include <utility>

#include "engine/lum_text_base.h"

namespace calligo {

std::optional<platform::Bitmap> RunRequestRoad(const RoadRecords& records, int64_t maxPixels,
                                               const MakeBitmap& makeBitmap) {
  CLumTextBase engine;
  engine.SetAffixes(records.prefix, records.suffix);
  engine.SetRequest(records.text, &records.font, &records.style, &records.layout);
  std::u16string prepared = engine.PrepareRequestText();
  engine.MeasureCanvas(prepared);

  const int32_t width = engine.canvasWidth;
  const int32_t height = engine.canvasHeight;
  std::optional<platform::Bitmap> bitmap;
  if (width > 0 && height > 0 && int64_t{width} * int64_t{height} <= maxPixels) {
    bitmap = makeBitmap(width, height);
  }
  engine.Render(std::move(prepared), bitmap ? &*bitmap : nullptr);
  return bitmap;
}

std::optional<platform::Bitmap> RunRequestRoad(RequestRecords& records, int64_t maxPixels,
                                               const MakeBitmap& makeBitmap) {
  return RunRequestRoad(RoadRecords{records.text, records.prefix, records.suffix, records.fontInfo,
                                    records.styleInfo, records.layoutInfo},
                        maxPixels, makeBitmap);
}

}  // namespace calligo
