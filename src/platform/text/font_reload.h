#pragma once
// Re-reading the font configuration: for a process whose fonts or font
// settings changed, and for tests.

namespace calligo::platform::detail {

// Throws away what the configuration decided (family names, substitutes,
// fontconfig's font list) and reads it anew from the environment
// (FONTCONFIG_FILE, CALLIGO_FONT_DIRS, CALLIGO_FONT_SUBSTITUTES). Families
// resolved before stay valid.
void ReloadFontConfiguration();

}  // namespace calligo::platform::detail
