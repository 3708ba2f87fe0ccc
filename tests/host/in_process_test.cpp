// The request run in process: what the host does around the engine calls, and
// that the in-process road gives the host's pixels.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "client/render.h"
#include "client/stream_writer.h"
#include "host/request_run.h"
#include "support/pinned_fonts.h"

namespace calligo {
namespace {

client::Request Base() {
  client::Request r;
  r.fontInfo = {u"Liberation Sans", 30, 0, 0};
  r.layoutInfo.margin = 2;
  return r;
}

std::optional<RenderedImage> InProcess(const client::Request& r) {
  calligo::testing::PinTestFonts();
  return RenderRequestInProcess(client::EncodeRequest(r));
}

TEST(InProcessRun, AffixesJoinTheText) {
  client::Request joined = Base();
  joined.text = u"ABCD";
  client::Request affixed = Base();
  affixed.prefix = u"A";
  affixed.text = u"BC";
  affixed.suffix = u"D";
  const auto a = InProcess(joined);
  const auto b = InProcess(affixed);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->width, b->width);
  EXPECT_EQ(a->height, b->height);
  EXPECT_TRUE(a->pixels == b->pixels);
}

TEST(InProcessRun, WholeTextIsLaidOutHorizontally) {
  const struct {
    const char* name;
    int32_t wholeText;
    int32_t vertical;
    bool wide;  // canvas wider than tall
  } cases[] = {
      {"horizontal", 0, 0, true},
      {"vertical", 0, 1, false},
      {"whole text", 1, 0, true},
      {"whole text, vertical asked", 1, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client::Request r = Base();
    r.text = u"ABCDEFG";
    r.layoutInfo.wholeText = c.wholeText;
    r.layoutInfo.vertical = c.vertical;
    const auto image = InProcess(r);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width > image->height, c.wide) << image->width << "x" << image->height;
  }
}

// Vertical whole text is its lines reversed: as many lines as horizontal
// whole text, so the same canvas.
TEST(InProcessRun, WholeVerticalTextGainsNoLine) {
  client::Request r = Base();
  r.text = u"one\r\ntwo\r\nthree";
  r.layoutInfo.wholeText = 1;
  const auto horizontal = InProcess(r);
  r.layoutInfo.vertical = 1;
  const auto vertical = InProcess(r);
  ASSERT_TRUE(horizontal && vertical);
  EXPECT_EQ(vertical->width, horizontal->width);
  EXPECT_EQ(vertical->height, horizontal->height);
}

TEST(InProcessRun, MatchesTheHostBesideTheEndMarker) {
  client::Request r = Base();
  r.text = u"Ag";
  r.styleInfo.stroke.paint = {1, 0xFF0000FF, 0, 0, 30, {}};
  const auto local = InProcess(r);
  ASSERT_TRUE(local);
  client::HostOptions options;  // the host next to this test program
  EXPECT_TRUE(std::filesystem::equivalent(options.hostPath,
                                          std::string(CALLIGO_BUILD_DIR) + "/calligo-host"));
  options.timeout = std::chrono::seconds(60);
  const auto hosted = client::RenderWithHost(r, options);
  ASSERT_TRUE(hosted);
  ASSERT_EQ(hosted->width, local->width);
  ASSERT_EQ(hosted->height, local->height);
  std::vector<uint32_t> expected = local->pixels;
  expected[expected.size() - 3] = 0xFFFFFFFF;
  EXPECT_TRUE(hosted->pixels == expected);
}

}  // namespace
}  // namespace calligo
