// The real host binary on real shared memory, driven through the caller
// library.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include "client/host_runner.h"
#include "client/reply.h"
#include "client/shared_block.h"
#include "client/stream_writer.h"
#include "support/pinned_fonts.h"

namespace calligo::client {
namespace {

using namespace std::chrono_literals;

const std::string kHost = std::string(CALLIGO_BUILD_DIR) + "/calligo-host";
constexpr uint32_t kUntouched = 0xC0FFEE00;

using Arguments = std::function<std::vector<std::string>(const std::string& name)>;

std::vector<std::string> PlainName(const std::string& name) { return {name}; }

struct HostRun {
  HostOutcome outcome;
  std::vector<uint8_t> before;
  std::vector<uint8_t> after;
  std::optional<Image> image;
};

// A block of `size` bytes holding `stream` behind a request-length word of
// `length`, every other byte a pattern, run through the host.
HostRun RunOn(const std::vector<uint8_t>& stream, int64_t length, size_t size,
          const Arguments& args = PlainName) {
  calligo::testing::PinTestFonts();
  std::optional<SharedBlock> block = SharedBlock::Create(size);
  EXPECT_TRUE(block);
  if (!block) return {HostOutcome::StartFailed, {}, {}, {}};
  std::span<uint8_t> bytes = block->Bytes();
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + 1);
  block->SetWord(0, kUntouched);
  block->SetWord(4, static_cast<uint32_t>(length));
  std::copy_n(stream.begin(), std::min(stream.size(), bytes.size() - 8), bytes.begin() + 8);

  HostRun run;
  run.before.assign(bytes.begin(), bytes.end());
  run.outcome = RunHost(kHost, args(block->Name()), 60s);
  run.after.assign(bytes.begin(), bytes.end());
  run.image = DecodeReply(bytes);
  return run;
}

Request SmallRequest() {
  Request r;
  r.text = u"Hi";
  r.fontInfo = {u"Liberation Sans", 24, 0, 0};
  r.layoutInfo.margin = 4;
  return r;
}

size_t ReplyBytes(const Image& image) {
  return 12 + 4 * size_t(image.width) * size_t(image.height);
}

// The reply of SmallRequest in a generous block, or nothing while the engine
// does not yet produce a canvas.
std::optional<Image> Reference() {
  const std::vector<uint8_t> stream = EncodeRequest(SmallRequest());
  HostRun run = RunOn(stream, int64_t(stream.size()), 1 << 20);
  return run.image;
}

TEST(HostProcess, BadRequestsLeaveTheBlockByteIdentical) {
  const std::vector<uint8_t> stream = EncodeRequest(SmallRequest());
  const struct {
    const char* name;
    std::vector<uint8_t> stream;
    int64_t length;
    size_t size;
  } cases[] = {
      {"request length 10", stream, 10, 1 << 16},
      {"request length -1", stream, -1, 1 << 16},
      {"stream one byte short", stream, int64_t(stream.size()) - 1, 1 << 16},
      {"stream cut in the text", {0x05, 'a', 'b'}, 3 + 8, 1 << 16},
      {"huge string length", {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 11, 1 << 16},
      {"length beyond the block", stream, INT32_MAX, 8 + stream.size() - 1},
      {"block of 8 bytes", {}, 300, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HostRun run = RunOn(c.stream, c.length, c.size);
    EXPECT_EQ(run.outcome, HostOutcome::Exited);
    EXPECT_TRUE(run.after == run.before);
  }
}

TEST(HostProcess, NamesThatOpenNothing) {
  const std::vector<uint8_t> stream = EncodeRequest(SmallRequest());
  const struct {
    const char* name;
    Arguments args;
  } cases[] = {
      {"no argument", [](const std::string&) { return std::vector<std::string>{}; }},
      {"empty argument", [](const std::string&) { return std::vector<std::string>{""}; }},
      {"blank argument", [](const std::string&) { return std::vector<std::string>{" \t "}; }},
      {"name of no object",
       [](const std::string& n) { return std::vector<std::string>{n + "-missing"}; }},
      {"name with a further slash",
       [](const std::string& n) { return std::vector<std::string>{n + "/x"}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HostRun run = RunOn(stream, int64_t(stream.size()), 1 << 20, c.args);
    EXPECT_EQ(run.outcome, HostOutcome::Exited);
    EXPECT_TRUE(run.after == run.before);
  }
}

TEST(HostProcess, NameFormsReachTheBlock) {
  const std::optional<Image> reference = Reference();
  if (!reference) GTEST_SKIP() << "the engine produces no canvas yet";
  const std::vector<uint8_t> stream = EncodeRequest(SmallRequest());
  const struct {
    const char* name;
    Arguments args;
  } cases[] = {
      {"as created", PlainName},
      {"without the slash",
       [](const std::string& n) { return std::vector<std::string>{n.substr(1)}; }},
      {"blanks around it",
       [](const std::string& n) { return std::vector<std::string>{"  " + n + " \t"}; }},
      {"further arguments ignored",
       [](const std::string& n) { return std::vector<std::string>{n, "other", "--x"}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HostRun run = RunOn(stream, int64_t(stream.size()), 1 << 20, c.args);
    EXPECT_EQ(run.outcome, HostOutcome::Exited);
    ASSERT_TRUE(run.image);
    EXPECT_EQ(run.image->width, reference->width);
    EXPECT_EQ(run.image->height, reference->height);
    EXPECT_TRUE(run.image->pixels == reference->pixels);
  }
}

TEST(HostProcess, ReplyNeedsRoomForEveryPixel) {
  const std::optional<Image> reference = Reference();
  if (!reference) GTEST_SKIP() << "the engine produces no canvas yet";
  const std::vector<uint8_t> stream = EncodeRequest(SmallRequest());
  const size_t exact = ReplyBytes(*reference);
  ASSERT_GT(exact, 8 + stream.size());

  const struct {
    const char* name;
    size_t size;
    bool reply;
  } cases[] = {
      {"exactly the reply", exact, true},
      {"one byte short", exact - 1, false},
      {"just the request", 8 + stream.size(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HostRun run = RunOn(stream, int64_t(stream.size()), c.size);
    EXPECT_EQ(run.outcome, HostOutcome::Exited);
    ASSERT_EQ(run.image.has_value(), c.reply);
    if (c.reply) {
      EXPECT_TRUE(run.image->pixels == reference->pixels);
      // The end marker sits at byte offset 4*W*H, over pixel W*H-3.
      const size_t count = size_t(reference->width) * size_t(reference->height);
      EXPECT_EQ(run.image->pixels[count - 3], 0xFFFFFFFFu);
    } else {
      EXPECT_TRUE(run.after == run.before);
    }
  }
}

}  // namespace
}  // namespace calligo::client
