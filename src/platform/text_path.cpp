#include "font.h"
#include "path.h"
#include "string_format.h"

namespace calligo::platform {

Status Path::AddString(std::u16string_view, const FontFamily&, int32_t, float, const RectF&,
                       const StringFormat&) {
  return Fail(Status::NotImplemented);
}

}  // namespace calligo::platform
