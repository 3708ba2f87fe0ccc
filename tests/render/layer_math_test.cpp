#include "render/layer_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace calligo::render {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(LayerLength, WidthTimesFontSizeOver300InSinglePrecision) {
  struct Case {
    int32_t width;
    int32_t fontSize;
    float expected;
  };
  const Case cases[] = {
      {20, 100, 2000.0f / 300.0f},  // 6.6666665, not rounded
      {300, 100, 100.0f},           // as wide as the em size
      {0, 100, 0.0f},
      {15, 100, 5.0f},
      {-20, 100, -2000.0f / 300.0f},
      // Products beyond 32 bits keep their value instead of wrapping.
      {30000, 100000, 1.0e7f},
      {kMax, kMax, static_cast<float>(int64_t{kMax} * kMax) / 300.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " at " << c.fontSize);
    EXPECT_EQ(LayerLength(c.width, c.fontSize), c.expected);
  }
  EXPECT_NEAR(LayerLength(20, 100), 6.667f, 0.0005f);
}

TEST(ShadowOffset, TruncatesEachComponentTowardZero) {
  struct Case {
    int32_t width;
    int32_t angle;
    PixelOffset expected;
  };
  const Case cases[] = {
      {20, 0, {6, 0}},    {20, 45, {4, 4}},    {20, 90, {0, 6}},   {20, 135, {-4, 4}},
      {20, 180, {-6, 0}}, {20, 270, {0, -6}},  {20, -45, {4, -4}}, {30, 0, {10, 0}},
      {30, 45, {7, 7}},   {30, 90, {0, 10}},   {30, 135, {-7, 7}}, {30, 180, {-10, 0}},
      {30, 270, {0, -10}}, {30, -45, {7, -7}}, {15, -45, {3, -3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " angle " << c.angle);
    const auto offset = ShadowOffset(c.width, 100, c.angle);
    ASSERT_TRUE(offset.has_value());
    EXPECT_EQ(*offset, c.expected);
  }
}

TEST(ShadowOffset, OffsetsBeyond32BitsAreRefused) {
  EXPECT_FALSE(ShadowOffset(kMax, kMax, 0).has_value());
  EXPECT_FALSE(ShadowOffset(kMax, kMax, 90).has_value());
  // 30000 x 100000 wraps in 32 bits; in 64 bits it is a distance of 1e7.
  EXPECT_EQ(ShadowOffset(30000, 100000, 0), (PixelOffset{10000000, 0}));
}

TEST(ReducedSize, DividesByTheRadiusAndRefusesUnusableSizes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int32_t width;
    int32_t height;
    float radius;
    std::optional<PixelSize> expected;
  };
  const Case cases[] = {
      {101, 51, 2.0f, PixelSize{50, 25}},
      {101, 51, 1.0f, PixelSize{101, 51}},
      {101, 51, 3.0f, PixelSize{33, 17}},
      {101, 51, 0.5f, PixelSize{202, 102}},
      {101, 51, 51.0f, PixelSize{1, 1}},
      {101, 51, 52.0f, std::nullopt},  // below one pixel high
      {101, 51, 0.0f, std::nullopt},
      {101, 51, -2.0f, std::nullopt},
      {101, 51, nan, std::nullopt},
      {101, 51, inf, std::nullopt},
      {101, 51, 0.25f, PixelSize{404, 204}},
      {101, 51, 0.2f, std::nullopt},         // more than 16 times the pixels
      {101, 51, 1.0f / 55, std::nullopt},
      {101, 51, 1e-30f, std::nullopt},       // beyond 32 bits
      {20000, 20000, 0.5f, std::nullopt},    // beyond the pixel budget
      {0, 51, 1.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " radius " << c.radius);
    EXPECT_EQ(ReducedSize(c.width, c.height, c.radius), c.expected);
  }
}

TEST(ShadowWindow, KeepsOnlyWhatCanReachTheCanvas) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr platform::RectF kBounds{10.5f, 10.5f, 20.0f, 10.0f};
  struct Case {
    const char* name;
    platform::RectF bounds;
    PixelOffset offset;
    float radius;
    std::optional<PixelRect> expected;
  };
  const Case cases[] = {
      {"bounds plus a pixel", kBounds, {0, 0}, 0.0f, PixelRect{9, 9, 23, 13}},
      {"widened by the blur, clipped to the canvas", kBounds, {0, 0}, 5.0f,
       PixelRect{0, 0, 46, 36}},
      {"only columns that land on the canvas", kBounds, {90, 0}, 0.0f, PixelRect{9, 9, 1, 13}},
      {"landing columns widened by the blur", kBounds, {90, 0}, 1.0f, PixelRect{3, 3, 13, 25}},
      {"moved off to the right", kBounds, {200, 0}, 0.0f, std::nullopt},
      {"moved off to the left", kBounds, {-40, 0}, 0.0f, std::nullopt},
      {"moved off below", kBounds, {0, 60}, 5.0f, std::nullopt},
      {"bounds outside the canvas", {500, 10, 10, 10}, {0, 0}, 5.0f, std::nullopt},
      {"not finite", {nan, 0, 10, 10}, {0, 0}, 0.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShadowWindow(c.bounds, 100, 50, c.offset, c.radius), c.expected);
  }
  EXPECT_EQ(BlurReach(0.0f), 0);
  EXPECT_EQ(BlurReach(nan), 0);
  EXPECT_EQ(BlurReach(5.0f), 14);
  EXPECT_GE(BlurReach(2.5f), 1.5 * 2.5 + 3);
}

}  // namespace
}  // namespace calligo::render
