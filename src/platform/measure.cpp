#include "font.h"
#include "graphics.h"
#include "region.h"
#include "string_format.h"

namespace calligo::platform {

Status Graphics::MeasureString(std::u16string_view, const Font&, const RectF&,
                               const StringFormat&, RectF* boundingBox) const {
  if (boundingBox) *boundingBox = {};
  return Fail(Status::NotImplemented);
}

Status Graphics::MeasureCharacterRanges(std::u16string_view, const Font&, const RectF&,
                                        const StringFormat&, std::span<Region> regions) const {
  for (Region& r : regions) r.MakeEmpty();
  return Fail(Status::NotImplemented);
}

}  // namespace calligo::platform
