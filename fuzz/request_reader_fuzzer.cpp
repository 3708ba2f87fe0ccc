// libFuzzer target: the request reader and the record readers on raw bytes.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  calligo::fuzz::ReadAll({data, size});
  return 0;
}
