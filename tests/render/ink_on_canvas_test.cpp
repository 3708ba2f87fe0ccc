// No ink outside the canvas. Each request is drawn twice: as asked, and with
// 400 pixels more margin, which moves the text 200 pixels right and down and
// leaves room for whatever would overhang. The roomy picture's ink must lie
// inside the window that the asked canvas covers in it, and both pictures
// must hold the same amount of ink: nothing of any character was cut off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "golden_image.h"
#include "render_in_process.h"

namespace calligo {
namespace {

using testing::Image;
using testing::RenderInProcess;
using testing::Request;

constexpr float kExtraMargin = 400.0f;
constexpr int32_t kShift = 200;  // half the extra margin

struct InkExtent {
  int64_t total = 0;  // sum of alpha
  int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
};

InkExtent InkOf(const Image& image) {
  InkExtent ink;
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      const uint32_t alpha = image.pixels[static_cast<size_t>(y) * image.width + x] >> 24;
      if (alpha == 0) continue;
      ink.total += alpha;
      ink.left = std::min(ink.left, x);
      ink.top = std::min(ink.top, y);
      ink.right = std::max(ink.right, x);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

struct Case {
  const char* name;
  std::function<void(Request&)> setUp;
};

void Base(Request& r) {
  r.font.faceName = u"DejaVu Sans";
  r.font.size = 60;
  r.style.face.paint.color = 0xFF000000;
  r.layout.margin = 0;
}

const Case kCases[] = {
    {"far lines with char spacing",
     [](Request& r) {
       r.text = u"WWWW\r\nWW";
       r.layout.alignment = 2;
       r.layout.charSpacing = 30;
     }},
    {"centred lines with char spacing",
     [](Request& r) {
       r.text = u"WWWW\r\nWW";
       r.layout.alignment = 1;
       r.layout.charSpacing = 30;
     }},
    {"columns pushed left by line spacing",
     [](Request& r) {
       r.text = u"春眠\r\n不觉";
       r.font.faceName = u"黑体";
       r.layout.vertical = 1;
       r.layout.lineSpacing = 60;
     }},
    {"columns pushed right by negative line spacing",
     [](Request& r) {
       r.text = u"春眠\r\n不觉";
       r.font.faceName = u"黑体";
       r.layout.vertical = 1;
       r.layout.lineSpacing = -150;
     }},
    {"wrapped into a box, centred, char spacing",
     [](Request& r) {
       r.text = u"ABCDEF";
       r.layout.fitMode = 2;
       r.layout.boxWidth = 20;
       r.layout.boxHeight = 30;
       r.layout.alignment = 1;
       r.layout.charSpacing = 15;
     }},
    {"negative char spacing",
     [](Request& r) {
       r.text = u"ABC";
       r.layout.charSpacing = -80;
     }},
    {"negative line spacing",
     [](Request& r) {
       r.text = u"AB\r\nCD";
       r.layout.lineSpacing = -150;
     }},
    {"whole text scaled into a box",
     [](Request& r) {
       r.text = u"春眠不觉晓 处处闻啼鸟";
       r.font.faceName = u"黑体";
       r.font.size = 100;
       r.layout.wholeText = 1;
       r.layout.fitMode = 1;
       r.layout.boxWidth = 40;
       r.layout.boxHeight = 8;
     }},
    {"whole text, far, stroke within the margin",
     [](Request& r) {
       r.text = u"Hello 你好";
       r.font.faceName = u"黑体";
       r.font.size = 100;
       r.style.stroke.paint = {1, 0xFF000000, 0, 0, 20, {}};
       r.layout.wholeText = 1;
       r.layout.alignment = 2;
       r.layout.margin = 25;
     }},
};

TEST(InkOnCanvas, NothingIsCutOff) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Request asked;
    Base(asked);
    c.setUp(asked);
    Request roomy = asked;
    roomy.layout.margin += kExtraMargin;

    const std::optional<Image> tight = RenderInProcess(asked);
    const std::optional<Image> wide = RenderInProcess(roomy);
    ASSERT_TRUE(tight && wide);
    const InkExtent inTight = InkOf(*tight);
    const InkExtent inWide = InkOf(*wide);
    ASSERT_GT(inWide.total, 0);

    EXPECT_GE(inWide.left, kShift);
    EXPECT_GE(inWide.top, kShift);
    EXPECT_LT(inWide.right, kShift + tight->width);
    EXPECT_LT(inWide.bottom, kShift + tight->height);
    // The same ink, up to anti-aliasing at the last bit of a coordinate.
    EXPECT_NEAR(static_cast<double>(inTight.total), static_cast<double>(inWide.total),
                0.002 * static_cast<double>(inWide.total) + 255.0);
  }
}

// Fit scaling (fit mode 1, and the request's own scales) shrinks the text
// about the corner of the margin, so the margin stays on every side: half of
// it less the stroke's half width (10 px here) and the glyphs' bearings.
TEST(InkOnCanvas, FitScalingKeepsTheMarginOnEverySide) {
  struct Fit {
    const char* name;
    int32_t fitMode;
    float boxWidth, boxHeight;  // in 10 px
    int32_t vertical;
    float scaleX = 0, scaleY = 0;
  };
  const Fit fits[] = {
      {"no fit", 0, 0, 0, 0},
      {"box 600x100", 1, 60, 10, 0},
      {"box 300x100", 1, 30, 10, 0},
      {"box 150x100", 1, 15, 10, 0},
      {"vertical, box 100x300", 1, 10, 30, 1},
      {"the request's own scales", 3, 0, 0, 0, 0.5f, 0.6f},
  };
  for (const Fit& f : fits) {
    SCOPED_TRACE(f.name);
    Request r;
    r.text = u"春眠不觉晓处处闻啼鸟";
    r.font.faceName = u"黑体";
    r.font.size = 100;
    r.style.face.paint.color = 0xFFFFFFFF;
    r.style.stroke.paint = {1, 0xFF000000, 0, 0, 60, {}};
    r.layout.margin = 40;
    r.layout.fitMode = f.fitMode;
    r.layout.boxWidth = f.boxWidth;
    r.layout.boxHeight = f.boxHeight;
    r.layout.vertical = f.vertical;
    r.layout.scaleX = f.scaleX;
    r.layout.scaleY = f.scaleY;
    const std::optional<Image> image = RenderInProcess(r);
    ASSERT_TRUE(image);
    const InkExtent ink = InkOf(*image);
    ASSERT_GT(ink.total, 0);
    // At the start of the lines (left, or top in vertical text) as at the end.
    EXPECT_GE(ink.left, 5);
    EXPECT_GE(ink.top, 5);
    if (f.fitMode == 3) continue;  // own scales: the canvas is not measured from them
    EXPECT_GE(image->width - 1 - ink.right, 5);
    EXPECT_GE(image->height - 1 - ink.bottom, 5);
  }
}

}  // namespace
}  // namespace calligo
