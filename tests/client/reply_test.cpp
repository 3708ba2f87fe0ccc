#include "client/reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace calligo::client {
namespace {

std::vector<uint8_t> Block(uint32_t status, int32_t w, int32_t h, size_t size, bool marker) {
  std::vector<uint8_t> b(size, 0x11);
  std::memcpy(b.data(), &status, 4);
  std::memcpy(b.data() + 4, &w, 4);
  std::memcpy(b.data() + 8, &h, 4);
  const uint64_t count = uint64_t(w > 0 ? w : 0) * uint64_t(h > 0 ? h : 0);
  if (marker && count >= 3 && 4 * count + 4 <= size) {
    const uint32_t m = 0xFFFFFFFF;
    std::memcpy(b.data() + 4 * count, &m, 4);
  }
  return b;
}

TEST(Reply, Decode) {
  const struct {
    const char* name;
    std::vector<uint8_t> block;
    bool ok;
  } cases[] = {
      {"4x3 exact size", Block(1, 4, 3, 12 + 48, true), true},
      {"4x3 in a larger block", Block(1, 4, 3, 4096, true), true},
      {"1x1 has no marker", Block(1, 1, 1, 16, false), true},
      {"2x1 has no marker", Block(1, 2, 1, 20, false), true},
      {"status not 1", Block(0, 4, 3, 4096, true), false},
      {"zero width", Block(1, 0, 3, 4096, true), false},
      {"negative height", Block(1, 4, -3, 4096, true), false},
      {"block one byte short", Block(1, 4, 3, 12 + 47, true), false},
      {"marker missing", Block(1, 4, 3, 4096, false), false},
      {"huge size in a small block", Block(1, 65536, 65536, 4096, false), false},
      {"header cut short", std::vector<uint8_t>(11, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Image> image = DecodeReply(c.block);
    ASSERT_EQ(image.has_value(), c.ok);
    if (!image) continue;
    uint32_t w = 0, h = 0;
    std::memcpy(&w, c.block.data() + 4, 4);
    std::memcpy(&h, c.block.data() + 8, 4);
    EXPECT_EQ(image->width, static_cast<int32_t>(w));
    EXPECT_EQ(image->height, static_cast<int32_t>(h));
    ASSERT_EQ(image->pixels.size(), size_t{w} * h);
    EXPECT_EQ(0, std::memcmp(image->pixels.data(), c.block.data() + 12, 4 * size_t{w} * h));
  }
}

}  // namespace
}  // namespace calligo::client
