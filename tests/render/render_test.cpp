// Render: the text path built from the boxes (or the whole text), on the
// default family of the pinned test fonts, painted as a plain face.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/lum_text_base.h"
#include "platform/bitmap.h"
#include "request/font_info.h"
#include "request/layout_info.h"
#include "request/style_info.h"

namespace calligo {
namespace {

using platform::RectF;

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 60;
constexpr RectF kNone{};

// Columns and rows that hold ink; empty when nothing was painted.
struct Ink {
  int32_t left = kWidth, top = kHeight, right = -1, bottom = -1;
  std::vector<bool> columns = std::vector<bool>(kWidth, false);
  bool Empty() const { return right < 0; }
};

struct Renderer {
  FontInfo font;
  StyleInfo style;
  LayoutInfo layout;
  CharBoxList boxes;

  Renderer() {
    font.size = 40;
    style.face.paint.color = 0xFF000000;
    layout.margin = 0;  // whole text leaves half the margin free on each side
  }

  std::vector<uint32_t> Run(std::u16string text) {
    CLumTextBase engine;
    engine.fontInfo = &font;
    engine.styleInfo = &style;
    engine.layoutInfo = &layout;
    engine.canvasWidth = kWidth;
    engine.canvasHeight = kHeight;
    engine.charBoxes = boxes;
    auto bitmap = platform::Bitmap::Create(kWidth, kHeight);
    if (!bitmap) return {};
    engine.Render(std::move(text), &*bitmap);
    return {bitmap->Pixels(), bitmap->Pixels() + kWidth * kHeight};
  }
};

Ink InkOf(const std::vector<uint32_t>& pixels) {
  Ink ink;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      if ((pixels[static_cast<size_t>(y) * kWidth + x] >> 24) == 0) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
      ink.columns[x] = true;
    }
  }
  return ink;
}

TEST(Render, WithoutFontOrBitmapNothingHappens) {
  auto bitmap = platform::Bitmap::Create(4, 4);
  ASSERT_TRUE(bitmap);
  std::fill_n(bitmap->Pixels(), 16, 0xFF123456u);
  CLumTextBase engine;
  engine.Render(u"中\r", &*bitmap);  // no FontInfo: not even the clear
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bitmap->Pixels()[i], 0xFF123456u);
  FontInfo font;
  engine.fontInfo = &font;
  engine.Render(u"中\r", nullptr);
}

TEST(Render, ClearsToTransparentWhiteAndPaintsOnlyBackgroundForEmptyText) {
  Renderer r;
  const std::vector<uint32_t> cleared = r.Run(u"\r");
  ASSERT_FALSE(cleared.empty());
  for (uint32_t p : cleared) ASSERT_EQ(p, 0u);

  auto bitmap = platform::Bitmap::Create(kWidth, kHeight);
  ASSERT_TRUE(bitmap);
  std::fill_n(bitmap->Pixels(), kWidth * kHeight, 0xFF123456u);
  CLumTextBase engine;
  engine.fontInfo = &r.font;
  engine.styleInfo = &r.style;
  engine.layoutInfo = &r.layout;
  engine.charBoxes = {kNone};
  engine.Render(u"\r", &*bitmap);
  platform::BitmapData data;
  ASSERT_EQ(bitmap->LockBits(&data), platform::Status::Ok);
  EXPECT_EQ(data.scan0[0], 0x00FFFFFFu);
  bitmap->UnlockBits();

  r.style.background.paint = {1, 0xFF808080, 0, 0, 0, {}};
  for (uint32_t p : r.Run(u"\r")) ASSERT_EQ(p, 0xFF808080u);
}

// Each drawable box receives exactly its own character, centred in it; a
// surrogate pair goes whole into its high unit's box.
TEST(Render, EachBoxReceivesOnlyItsOwnCharacter) {
  struct Case {
    const char* name;
    std::u16string text;
    CharBoxList boxes;
    int32_t inkFrom, inkTo;  // columns that may hold ink
    bool gapAt80;            // no ink in columns 70..90
  };
  const Case cases[] = {
      {"wide box then narrow characters", u"中ab\r",
       {{0, 0, 70, 60}, kNone, {100, 0, 40, 60}, kNone}, 0, 140, true},
      {"line-break units draw nothing", u"\r\n\r", {{0, 0, 70, 60}, {90, 0, 70, 60}, kNone},
       kWidth, -1, true},
      {"surrogate pair in its high unit's box", u"\U0002000B\r", {{40, 0, 60, 60}, kNone, kNone},
       40, 100, false},
      {"boxes beyond the text are ignored", u"\r", {kNone, {0, 0, 60, 60}}, kWidth, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r;
    r.boxes = c.boxes;
    const Ink ink = InkOf(r.Run(c.text));
    if (c.inkTo < 0) {
      EXPECT_TRUE(ink.Empty());
      continue;
    }
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.left, c.inkFrom);
    EXPECT_LE(ink.right, c.inkTo);
    if (c.gapAt80) {
      EXPECT_EQ(std::count(ink.columns.begin() + 70, ink.columns.begin() + 90, true), 0);
    }
  }
}

TEST(Render, FitScalingIsAboutTheOrigin) {
  Renderer r;
  r.boxes = {{40, 0, 80, 60}, kNone};
  const Ink plain = InkOf(r.Run(u"中\r"));
  ASSERT_FALSE(plain.Empty());

  r.layout.fitMode = 1;
  r.layout.scaleX = 0.5f;
  r.layout.scaleY = 1.0f;
  const Ink halved = InkOf(r.Run(u"中\r"));
  ASSERT_FALSE(halved.Empty());
  EXPECT_NEAR(halved.left, plain.left / 2, 1);
  EXPECT_NEAR(halved.right, plain.right / 2, 1);
  EXPECT_EQ(halved.top, plain.top);
  EXPECT_EQ(halved.bottom, plain.bottom);

  // Fit mode 0 ignores the scale fields.
  r.layout.fitMode = 0;
  EXPECT_EQ(InkOf(r.Run(u"中\r")).left, plain.left);
}

TEST(Render, WholeTextIgnoresBoxes) {
  Renderer r;
  r.layout.wholeText = 1;
  const std::vector<uint32_t> plain = r.Run(u"中文\r");
  ASSERT_FALSE(InkOf(plain).Empty());
  EXPECT_LT(InkOf(plain).left, 10);
  r.boxes = {{100, 0, 60, 60}, {100, 0, 60, 60}, kNone};
  EXPECT_EQ(r.Run(u"中文\r"), plain);
}

// Whole text starts half the margin in from the corner and takes the fit
// scale about that corner, so the margin stays whole on every side.
TEST(Render, WholeTextKeepsTheMarginAndTakesTheFitScale) {
  struct Case {
    const char* name;
    int32_t alignment;
    float margin, scale;
  };
  const Case cases[] = {
      {"near, margin 20", 0, 20, 1},
      {"far, margin 20", 2, 20, 1},
      {"odd margin: half a pixel each side", 0, 21, 1},  // 10.5 px, ink within a pixel
      {"near, scale 0.5", 0, 0, 0.5f},
      {"near, scale 0.5, margin 20", 0, 20, 0.5f},
      {"far, scale 0.5, margin 20", 2, 20, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r;
    r.layout.wholeText = 1;
    r.layout.alignment = c.alignment;
    const Ink plain = InkOf(r.Run(u"中文\r"));
    ASSERT_FALSE(plain.Empty());
    r.layout.margin = c.margin;
    if (c.scale != 1) {
      r.layout.fitMode = 1;
      r.layout.scaleX = c.scale;
      r.layout.scaleY = c.scale;
    }
    const Ink ink = InkOf(r.Run(u"中文\r"));
    ASSERT_FALSE(ink.Empty());
    const float s = c.scale;
    const float half = static_cast<float>(static_cast<int32_t>(c.margin)) / 2;
    EXPECT_NEAR(ink.left, plain.left * s + half, 1.5f);
    EXPECT_NEAR(ink.right, plain.right * s + half, 1.5f);
    EXPECT_NEAR(ink.top, plain.top * s + half, 1.5f);
    EXPECT_NEAR(ink.bottom, plain.bottom * s + half, 1.5f);
  }
}

}  // namespace
}  // namespace calligo
