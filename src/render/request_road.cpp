#include "render/request_road.h"

#include <utility>

#include "engine/lum_text_base.h"

namespace calligo {

namespace {

// The engine's steps up to the measured canvas, then `then(engine, prepared,
// canvas usable)`: the canvas has area and lies within `maxPixels`.
template <typename Then>
auto RunEngine(const RoadRecords& records, int64_t maxPixels, Then then) {
  CLumTextBase engine;
  if (records.extensions != nullptr) engine.extensions = *records.extensions;
  engine.SetAffixes(records.prefix, records.suffix);
  engine.SetRequest(records.text, &records.font, &records.style, &records.layout);
  std::u16string prepared = engine.PrepareRequestText();
  engine.MeasureCanvas(prepared);

  const int32_t width = engine.canvasWidth;
  const int32_t height = engine.canvasHeight;
  const bool usable = width > 0 && height > 0 && int64_t{width} * int64_t{height} <= maxPixels;
  return then(engine, std::move(prepared), usable);
}

RoadRecords RoadOf(RequestRecords& records) {
  return RoadRecords{records.text,      records.prefix,    records.suffix,
                     records.fontInfo,  records.styleInfo, records.layoutInfo,
                     &records.extensions};
}

}  // namespace

std::optional<platform::Bitmap> RunRequestRoad(const RoadRecords& records, int64_t maxPixels,
                                               const MakeBitmap& makeBitmap) {
  return RunEngine(records, maxPixels,
                   [&](CLumTextBase& engine, std::u16string prepared, bool usable) {
                     std::optional<platform::Bitmap> bitmap;
                     if (usable) bitmap = makeBitmap(engine.canvasWidth, engine.canvasHeight);
                     engine.Render(std::move(prepared), bitmap ? &*bitmap : nullptr);
                     return bitmap;
                   });
}

bool RunRequestRoad(RequestRecords& records, int64_t maxPixels, const PaintCanvas& paint) {
  return RunEngine(RoadOf(records), maxPixels,
                   [&](CLumTextBase& engine, std::u16string prepared, bool usable) {
                     return usable && paint(engine, std::move(prepared), engine.canvasWidth,
                                            engine.canvasHeight);
                   });
}

std::optional<platform::Bitmap> RunRequestRoad(RequestRecords& records, int64_t maxPixels,
                                               const MakeBitmap& makeBitmap) {
  return RunRequestRoad(RoadOf(records), maxPixels, makeBitmap);
}

}  // namespace calligo
