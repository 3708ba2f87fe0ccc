#pragma once
// Pins the fonts a test process (and any host it starts) sees to the private
// configuration in tests/fixtures/fonts.conf. Call before anything touches fonts.

#include <cstdlib>
#include <string>

// fontconfig links its patterns and configuration by offsets rather than
// pointers, so the leak checker cannot see that the patterns a process keeps
// for its lifetime (resolved families, the loaded configuration) are still
// reachable. Every program that pins the test fonts gets this suppression;
// inline and used, so that several files may include it. It repeats
// tests/lsan.supp, which sanitized ctest runs hand through LSAN_OPTIONS to
// every test and to every host a test starts.
extern "C" __attribute__((used)) inline const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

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
