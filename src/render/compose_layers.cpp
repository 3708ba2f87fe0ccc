#include "engine/lum_text_base.h"

namespace calligo {

void CLumTextBase::ComposeLayers(platform::Path*, platform::Graphics*, platform::Bitmap*, int32_t,
                                 int32_t, StyleInfo*, FontInfo*) {}

}  // namespace calligo
