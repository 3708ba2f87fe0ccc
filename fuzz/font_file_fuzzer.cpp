// libFuzzer target: a font file, loaded as an installed font would be, laid
// out in every style and turned into glyph outlines (see fuzz/font_entry.h).

#include <cstddef>
#include <cstdint>

#include "fuzz/font_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  calligo::fuzz::LoadFontBytes({data, size});
  return 0;
}
