#include "render/request_road.h"

#include <utility>

#include "platform/checked.h"
#include "platform/font.h"
#include "platform/platform.h"

namespace calligo {

RoadRecords RoadOf(const RequestRecords& records) {
  return RoadRecords{records.text,      records.prefix,    records.suffix,
                     records.fontInfo,  records.styleInfo, records.layoutInfo,
                     &records.extensions};
}

MeasuredText MeasureRequest(const RoadRecords& records) {
  CLumTextBase engine;
  if (records.extensions != nullptr) engine.extensions = *records.extensions;
  engine.SetAffixes(records.prefix, records.suffix);
  engine.SetRequest(records.text, &records.font, &records.style, &records.layout);
  return engine.MeasureCanvas(engine.PrepareRequestText());
}

RoadWarnings WarningsOf(const MeasuredText& measured) {
  RoadWarnings warnings;
  warnings.missing = measured.missing;
  if (!warnings.missing.empty()) {
    platform::FontFamily family = platform::FontFamily::FromName(measured.faceName);
    if (!family.IsValid()) family = platform::FontFamily::FromName(kDefaultFaceName);
    warnings.family = family.IsValid() ? family.Name() : measured.faceName;
  }
  return warnings;
}

bool RunRequestRoad(const RoadRecords& records, int64_t maxPixels, const AcceptCanvas& accept,
                    const PaintPicture& paint, RoadWarnings* warnings) {
  const MeasuredText measured = MeasureRequest(records);
  if (warnings != nullptr) *warnings = WarningsOf(measured);
  const int32_t width = measured.canvas.width;
  const int32_t height = measured.canvas.height;
  const bool usable = width > 0 && height > 0 && int64_t{width} * int64_t{height} <= maxPixels &&
                      platform::BitmapSizeAllowed(width, height);
  if (!usable || !accept(width, height)) return false;
  const render::Picture picture =
      render::Render(measured, records.font, records.style, records.layout);
  return paint(picture);
}

bool PaintRequest(const RoadRecords& records, int64_t maxPixels, const PlacePixels& place,
                  RoadWarnings* warnings) {
  platform::Startup();
  PixelTarget target;
  return RunRequestRoad(
      records, maxPixels,
      [&](int32_t width, int32_t height) {
        target = place(width, height);
        return target.pixels != nullptr;
      },
      [&](const render::Picture& picture) {
        if (!picture.Complete()) return false;
        picture.Write(target.pixels, target.strideBytes, target.form);
        return true;
      },
      warnings);
}

}  // namespace calligo
