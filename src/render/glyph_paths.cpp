#include "engine/lum_text_base.h"

namespace calligo {

void CLumTextBase::Render(std::u16string, platform::Bitmap*) {}

}  // namespace calligo
