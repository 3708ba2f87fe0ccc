// libFuzzer target: the whole request run in memory, from the stream to the
// reply in a block (read, prepare, measure, render, write back).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_entries.h"

// fontconfig keeps the patterns of resolved families for the life of the
// process, linked by offsets the leak checker cannot follow (as in
// tests/lsan.supp).
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The fonts the tests see, unless the caller chose others: runs repeat
  // from one machine to the next and the font scan stays small.
  setenv("FONTCONFIG_FILE", CALLIGO_FUZZ_FONTS_CONF, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  calligo::fuzz::ServeInBlock({data, size});
  return 0;
}
