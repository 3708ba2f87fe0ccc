#pragma once
// Whole-text mode's outlines: the text laid out as it was measured, its
// frame's corner at the margin, scaled by a fit mode about that corner so the
// margin stays whole on every side.

#include <string_view>

#include "platform/path.h"

namespace calligo {
class CLumTextBase;
}

namespace calligo::render {

void AddWholeTextPath(const CLumTextBase& engine, std::u16string_view text, platform::Path& path);

}  // namespace calligo::render
