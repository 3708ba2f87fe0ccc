// Scratch memory reads zero whatever it is carved from: blocks that share
// one huge page do not overlap, and the page handed out again after every
// block of it was released (and written) reads zero again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/zeroed_pages.h"

namespace calligo::platform {
namespace {

bool AllZero(const ZeroedPages& pages, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(pages.Data());
  return std::all_of(p, p + bytes, [](uint8_t b) { return b == 0; });
}

TEST(ZeroedPages, BlocksReadZeroAndDoNotOverlapAcrossReuse) {
  // Tiny, shared-page and mapped sizes; the middle ones fill the shared page
  // so that the last of them goes elsewhere.
  const std::vector<size_t> sizes = {1, 100, 20 << 10, 150 << 10, 700 << 10, 700 << 10, 700 << 10, 3 << 20};
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    std::vector<ZeroedPages> blocks;
    for (const size_t bytes : sizes) {
      SCOPED_TRACE(bytes);
      std::optional<ZeroedPages> block = ZeroedPages::Allocate(bytes);
      ASSERT_TRUE(block);
      EXPECT_TRUE(AllZero(*block, bytes));
      blocks.push_back(std::move(*block));
    }
    // Each block written whole with its own value: a block sharing bytes
    // with another would show the other's value.
    for (size_t i = 0; i < blocks.size(); ++i) std::memset(blocks[i].Data(), static_cast<int>(i + 1), sizes[i]);
    for (size_t i = 0; i < blocks.size(); ++i) {
      const auto* p = static_cast<const uint8_t*>(blocks[i].Data());
      EXPECT_TRUE(std::all_of(p, p + sizes[i], [&](uint8_t b) { return b == i + 1; })) << "block " << i;
    }
    // A block moved from keeps nothing to release; the rest are released
    // at the end of the pass, and the next pass must see zeros again.
    ZeroedPages moved = std::move(blocks.back());
    EXPECT_EQ(blocks.back().Data(), nullptr);
  }
}

}  // namespace
}  // namespace calligo::platform
