#pragma once
// Pins the fonts a test process (and any host it starts) sees to the private
// configuration in tests/fixtures/fonts.conf. Call before anything touches fonts.

#include <cstdlib>
#include <string>

namespace calligo::testing {

inline void PinTestFonts() {
  static const bool pinned = [] {
    const std::string conf = std::string(CALLIGO_TEST_DATA) + "/fixtures/fonts.conf";
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    unsetenv("CALLIGO_FONT_DIRS");
    unsetenv("CALLIGO_FONT_SUBSTITUTES");
    return true;
  }();
  (void)pinned;
}

}  // namespace calligo::testing
