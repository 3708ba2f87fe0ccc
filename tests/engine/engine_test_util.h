#pragma once
// Helpers for the engine tests: readable UTF-16 texts and hand-made boxes.

#include <cstdio>
#include <string>
#include <string_view>

#include "engine/arrange.h"
#include "platform/geometry.h"

namespace calligo::testing {

// "ab<CR><LF>" for u"ab\r\n"; units outside ASCII as <U+XXXX>.
inline std::string Show(std::u16string_view text) {
  std::string out;
  for (char16_t u : text) {
    if (u == u'\r') {
      out += "<CR>";
    } else if (u == u'\n') {
      out += "<LF>";
    } else if (u >= 0x20 && u < 0x7F) {
      out += static_cast<char>(u);
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "<U+%04X>", static_cast<unsigned>(u));
      out += buf;
    }
  }
  return out;
}

inline platform::RectF Cell(float x, float y, float w = 40, float h = 40) { return {x, y, w, h}; }
// A line break's box: no width.
inline platform::RectF Break(float x, float y) { return {x, y, 0, 40}; }

}  // namespace calligo::testing
