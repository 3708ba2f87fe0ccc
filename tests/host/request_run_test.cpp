// The request run's own pieces, in process: the command line, the reply
// writer and the guards of ServeRequest.

#include "host/request_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "client/stream_writer.h"
#include "host/calligo_app.h"
#include "support/pinned_fonts.h"

namespace calligo {
namespace {

TEST(CommandLine, BlockName) {
  const struct {
    std::vector<const char*> argv;
    std::string name;
  } cases[] = {
      {{"calligo-host", "block"}, "block"},
      {{"calligo-host", "  /block \t"}, "/block"},
      {{"calligo-host", "a b", "ignored"}, "a b"},
      {{"calligo-host"}, ""},
      {{"calligo-host", "   "}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BlockNameFromArguments(static_cast<int>(c.argv.size()), c.argv.data()), c.name);
  }
}

TEST(CommandLine, TimeLimitSetting) {
  constexpr double kDefault = kDefaultTimeLimitSeconds;
  const struct {
    const char* setting;
    double seconds;
  } cases[] = {
      {nullptr, kDefault},  {"", kDefault},     {"  ", kDefault},     {"1", 1},
      {" 2.5 ", 2.5},       {"0.25", 0.25},     {".5", 0.5},          {"1e2", 100},
      {"0", kDefault},      {"0.0", kDefault},  {"-3", kDefault},     {"+3", kDefault},
      {"abc", kDefault},    {"5s", kDefault},   {"1e", kDefault},     {"inf", kDefault},
      {"nan", kDefault},    {"0x10", kDefault}, {"1e-400", kDefault}, {"1 2", kDefault},
      {"1e30", kLongestTimeLimitSeconds},       {"1e999", kLongestTimeLimitSeconds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(not set)");
    EXPECT_EQ(TimeLimitSeconds(c.setting), c.seconds);
  }
}

uint32_t WordAt(const std::vector<uint8_t>& b, size_t offset) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}

TEST(WriteReply, FitsOrWritesNothing) {
  const struct {
    int32_t w, h;
    size_t blockSize;
    bool written;
  } cases[] = {
      {4, 3, 12 + 48, true},   {4, 3, 12 + 47, false}, {4, 3, 4096, true},
      {1, 1, 16, true},        {2, 1, 20, true},       {3, 1, 24, true},
      {1, 2, 19, false},       {100, 100, 40011, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " in " << c.blockSize);
    std::optional<platform::Bitmap> bitmap = platform::Bitmap::Create(c.w, c.h);
    ASSERT_TRUE(bitmap);
    for (int32_t i = 0; i < c.w * c.h; ++i) bitmap->Pixels()[i] = 0xFF000000u | uint32_t(i);
    const size_t count = size_t(c.w) * size_t(c.h);
    std::vector<uint8_t> expectedPixels(4 * count);
    bitmap->CopyStraightArgb(expectedPixels.data(), size_t(c.w) * 4);

    std::vector<uint8_t> block(c.blockSize, 0xA5);
    const std::vector<uint8_t> before = block;
    ASSERT_EQ(WriteReply(block, *bitmap), c.written);
    if (!c.written) {
      EXPECT_EQ(block, before);
      continue;
    }
    EXPECT_EQ(WordAt(block, 0), 1u);
    EXPECT_EQ(WordAt(block, 4), uint32_t(c.w));
    EXPECT_EQ(WordAt(block, 8), uint32_t(c.h));
    for (size_t i = 0; i < count; ++i) {
      const uint32_t expected =
          (count >= 3 && i == count - 3) ? 0xFFFFFFFFu : WordAt(expectedPixels, 4 * i);
      EXPECT_EQ(WordAt(block, 12 + 4 * i), expected) << "pixel " << i;
    }
    // Nothing behind the reply is touched.
    for (size_t i = 12 + 4 * count; i < block.size(); ++i) ASSERT_EQ(block[i], 0xA5) << i;
  }
}

std::vector<uint8_t> BlockWithLength(int32_t length, size_t size) {
  std::vector<uint8_t> block(size);
  for (size_t i = 0; i < size; ++i) block[i] = uint8_t(i * 7 + 3);
  std::memcpy(block.data() + 4, &length, 4);
  return block;
}

TEST(ServeRequest, LeavesTheBlockAloneOnBadInput) {
  calligo::testing::PinTestFonts();
  const struct {
    const char* name;
    std::vector<uint8_t> block;
  } cases[] = {
      {"length 10", BlockWithLength(10, 4096)},
      {"length 0", BlockWithLength(0, 4096)},
      {"length negative", BlockWithLength(-300, 4096)},
      {"length 11, garbage", BlockWithLength(11, 4096)},
      {"length beyond the block", BlockWithLength(INT32_MAX, 64)},
      {"header only", BlockWithLength(300, 8)},
      {"shorter than the header", std::vector<uint8_t>(6, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> block = c.block;
    EXPECT_FALSE(ServeRequest(block));
    EXPECT_EQ(block, c.block);
  }
}

// The reply drawn in place over the request and the caller's leftover bytes
// holds the same pixels as the separate-bitmap road, and nothing behind it is
// touched. Half-transparent shadow and stroke exercise the conversion to
// straight alpha; a block far larger than the reply keeps a tail to check.
TEST(ServeRequest, ReplyOverLeftoverBytesMatchesTheInProcessPicture) {
  calligo::testing::PinTestFonts();
  client::Request r;
  r.text = u"Wg";
  r.fontInfo = {u"Liberation Sans", 40, 0, 0};
  r.layoutInfo.margin = 6;
  r.styleInfo.face.paint = {1, 0xC0FF2000, 0, 0, 0, {}};
  r.styleInfo.stroke.paint = {1, 0x9000A0FF, 0, 0, 24, {}};
  r.styleInfo.shadow.paint = {1, 0x80000000, 0, 0, 30, {}};
  r.styleInfo.shadow.angle = 45;
  r.styleInfo.shadow.blur = {3.0f, 1, 3.0f};
  const std::vector<uint8_t> stream = client::EncodeRequest(r);
  const std::optional<RenderedImage> local = RenderRequestInProcess(stream);
  ASSERT_TRUE(local);

  const size_t count = local->pixels.size();
  std::vector<uint8_t> block = BlockWithLength(int32_t(stream.size()), 12 + 4 * count + 4096);
  std::memcpy(block.data() + 8, stream.data(), stream.size());
  const std::vector<uint8_t> before = block;
  ASSERT_TRUE(ServeRequest(block));
  EXPECT_EQ(WordAt(block, 0), 1u);
  ASSERT_EQ(WordAt(block, 4), uint32_t(local->width));
  ASSERT_EQ(WordAt(block, 8), uint32_t(local->height));
  size_t differing = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t expected = i == count - 3 ? 0xFFFFFFFFu : local->pixels[i];
    if (WordAt(block, 12 + 4 * i) != expected) ++differing;
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_TRUE(std::equal(block.begin() + 12 + 4 * count, block.end(),
                         before.begin() + 12 + 4 * count));

  // One pixel short of room: the block stays as it was.
  std::vector<uint8_t> tight(before.begin(), before.begin() + 12 + 4 * count - 4);
  const std::vector<uint8_t> tightBefore = tight;
  EXPECT_FALSE(ServeRequest(tight));
  EXPECT_EQ(tight, tightBefore);
}

}  // namespace
}  // namespace calligo
