#pragma once
// Request builders shared by the tests that run whole requests.

#include <cstdint>
#include <string>
#include <utility>

#include "client/request.h"

namespace calligo::testing {

// `text` in `family` at `size` pixels with a margin of `margin`, every other
// field as a new request has it (a black face and nothing else).
inline client::Request TextRequest(std::u16string text, std::u16string family, int32_t size,
                                   float margin) {
  client::Request r;
  r.text = std::move(text);
  r.fontInfo.faceName = std::move(family);
  r.fontInfo.size = size;
  r.layoutInfo.margin = margin;
  return r;
}

// Half-transparent shadow and outer stroke over a stroke and a face, at
// 40 px with a margin of 6: a layer painted twice, or a picture torn, shows
// in the pixels.
inline client::Request LayeredRequest() {
  client::Request r = TextRequest(u"Ag字\r\nWy", u"Liberation Sans", 40, 6);
  auto& s = r.styleInfo;
  s.face.paint = {1, 0xC0FF2000, 0, 0, 0, {}};
  s.stroke.paint = {1, 0x9000A0FF, 0, 0, 24, {}};
  s.outerStroke.paint = {1, 0x80FF0000, 0, 0, 40, {}};
  s.outerStroke.blur.radius = 2;
  s.shadow.paint = {1, 0x80000000, 0, 0, 30, {}};
  s.shadow.angle = 45;
  s.shadow.blur.radius = 3;
  return r;
}

}  // namespace calligo::testing
