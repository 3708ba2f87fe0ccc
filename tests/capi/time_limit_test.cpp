// calligo_render under CALLIGO_TIME_LIMIT: a render that runs past it stops
// with its own code, and leaves the renderer whole for the next one.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "calligo/calligo.h"
#include "support/capi_handles.h"
#include "support/pinned_fonts.h"

namespace {

using calligo::testing::ImagePtr;
using calligo::testing::RequestPtr;

struct TimeLimit {
  explicit TimeLimit(const char* seconds) { setenv("CALLIGO_TIME_LIMIT", seconds, 1); }
  ~TimeLimit() { unsetenv("CALLIGO_TIME_LIMIT"); }
};

std::string Words(size_t units) {
  const char* words[] = {"lorem ", "ipsum ", "字体 ", "dolor, ", "sit "};
  std::string text;
  for (size_t i = 0, n = 0; n < units; ++i) {
    text += words[i % 5];
    n += i % 5 == 2 ? 3 : std::strlen(words[i % 5]);  // 字体 is two units
  }
  return text;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '"' ? std::string("\\\"") : std::string(1, c);
  return out;
}

// A caption, rendered as a reference before and after the long renders.
void Caption(calligo_request* r) {
  ASSERT_EQ(calligo_request_set_json(r, R"({"text": "Ag 字", "fontInfo": {"faceName": "Liberation Sans", "size": 40},
    "styleInfo": {"stroke": {"enabled": 1, "color": "black", "width": 30},
                  "shadow": {"enabled": 1, "color": "#00000080", "width": 20, "blur": {"radius": 5}}}})"),
            CALLIGO_OK)
      << calligo_last_error();
}

std::string Pixels(const calligo_image* image) {
  return std::string(reinterpret_cast<const char*>(image->pixels), image->stride * image->height);
}

TEST(CApiTimeLimit, LongRendersStopWithTheirCodeAndTheNextRenderIsWhole) {
  calligo::testing::PinTestFonts();
  RequestPtr caption;
  Caption(caption.p);
  ImagePtr before;
  ASSERT_EQ(calligo_render(caption.p, CALLIGO_PIXELS_ARGB32, &before.p), CALLIGO_OK)
      << calligo_last_error();

  // 400,000 characters, each stopped in a different part of the road: the
  // measuring of a text too large for any picture, the glyph outlines and
  // layers of one that fits, and whole-text layout.
  const std::string text = Escaped(Words(400000));
  const struct {
    const char* name;
    std::string json;
  } cases[] = {
      {"measuring only", R"({"fontInfo": {"size": 20}})"},
      {"outlines, stroke and shadow",
       R"({"fontInfo": {"faceName": "Liberation Sans", "size": 8}, "layoutInfo": {"charsPerLine": 1000, "margin": 2},
           "styleInfo": {"stroke": {"enabled": 1, "color": "black", "width": 20},
                         "shadow": {"enabled": 1, "color": "#00000080", "width": 20, "blur": {"radius": 5}}}})"},
      {"whole text",
       R"({"fontInfo": {"faceName": "Liberation Sans", "size": 8}, "layoutInfo": {"charsPerLine": 1000, "wholeText": 1}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RequestPtr r;
    ASSERT_EQ(calligo_request_set_json(r.p, ("{\"text\": \"" + text + "\"}").c_str()), CALLIGO_OK)
        << calligo_last_error();
    ASSERT_EQ(calligo_request_set_json(r.p, c.json.c_str()), CALLIGO_OK) << calligo_last_error();
    ImagePtr image;
    const auto start = std::chrono::steady_clock::now();
    calligo_status status;
    {
      const TimeLimit limit("1");
      status = calligo_render(r.p, CALLIGO_PIXELS_ARGB32, &image.p);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "[ measured ] " << c.name << ": " << calligo_status_name(status) << " after "
              << took.count() << " s with CALLIGO_TIME_LIMIT=1\n";
    EXPECT_EQ(status, CALLIGO_ERROR_TIMED_OUT) << calligo_last_error();
    EXPECT_EQ(image.p, nullptr);
    EXPECT_NE(std::strstr(calligo_last_error(), "CALLIGO_TIME_LIMIT"), nullptr) << calligo_last_error();

    ImagePtr after;
    ASSERT_EQ(calligo_render(caption.p, CALLIGO_PIXELS_ARGB32, &after.p), CALLIGO_OK)
        << calligo_last_error();
    ASSERT_EQ(after.p->width, before.p->width);
    ASSERT_EQ(after.p->height, before.p->height);
    EXPECT_TRUE(Pixels(after.p) == Pixels(before.p));
  }
  EXPECT_STREQ(calligo_status_name(CALLIGO_ERROR_TIMED_OUT), "CALLIGO_ERROR_TIMED_OUT");
}

// Without a limit set, a render that takes a while is not cut short: the
// default is a minute, as for the host, and settings the host would refuse
// fall back to it.
TEST(CApiTimeLimit, UnusableSettingsGiveTheDefault) {
  calligo::testing::PinTestFonts();
  RequestPtr caption;
  Caption(caption.p);
  for (const char* setting : {"", "0", "-1", "nan", "inf", "1x", "0x10"}) {
    SCOPED_TRACE(setting);
    const TimeLimit limit(setting);
    ImagePtr image;
    EXPECT_EQ(calligo_render(caption.p, CALLIGO_PIXELS_RGBA, &image.p), CALLIGO_OK)
        << calligo_last_error();
  }
}

}  // namespace
