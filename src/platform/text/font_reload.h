#pragma once
// Re-reading the font configuration: for a process whose fonts or font
// settings changed, and for tests.

namespace calligo::platform::detail {

// Throws away what the configuration decided (family names, substitutes,
// fontconfig's font list) and reads it anew from the environment
// (FONTCONFIG_FILE, CALLIGO_FONT_DIRS, CALLIGO_FONT_SUBSTITUTES). Families
// resolved before stay valid.
void ReloadFontConfiguration();

// Whether fontconfig has started in this process: a request that the font
// index answers completely never starts it.
bool FontconfigStarted();

}  // namespace calligo::platform::detail
