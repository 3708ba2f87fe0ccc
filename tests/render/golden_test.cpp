// Whole requests rendered in-process and compared with stored PNG fixtures
// under tests/render/golden/, within the gradient-weighted tolerance.
//
// After a deliberate change to the picture, regenerate the fixtures with
//   CALLIGO_UPDATE_GOLDEN=1 ./render_tests --gtest_filter='Golden*'
// and look at every changed PNG before committing it. A failing comparison
// leaves the rendered picture next to the build as
// render_golden_actual/<name>.png.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "golden_image.h"
#include "render_in_process.h"

namespace calligo {
namespace {

using testing::Image;
using testing::RenderInProcess;
using testing::Request;

struct GoldenCase {
  const char* name;
  std::function<void(Request&)> setUp;
};

void Plain(Request& r) {
  r.text = u"你好，世界";
  r.font.size = 40;
  r.style.face.paint.color = 0xFF202020;
  r.layout.margin = 4.0f;
}

const GoldenCase kCases[] = {
    {"plain_cjk_line", Plain},
    {"all_layers",
     [](Request& r) {
       r.text = u"字Ab";
       r.font.size = 48;
       r.style.face.paint.color = 0xFFE03020;
       r.style.stroke.paint = {1, 0xFF000000, 0, 0, 20, {}};
       r.style.outerStroke.paint = {1, 0xFFFFD040, 0, 0, 60, {}};
       r.style.outerStroke.blur.SetRadius(2.0f);
       r.style.shadow.paint = {1, 0x80000000, 0, 0, 60, {}};  // offset (6, 6)
       r.style.shadow.angle = 45;
       r.style.shadow.blur.SetRadius(3.0f);
       r.layout.finalBlur.SetRadius(1.0f);
       r.layout.margin = 10.0f;
     }},
    {"vertical_punctuation",
     [](Request& r) {
       r.text = u"你好，世界。";
       r.font.size = 32;
       r.style.face.paint.color = 0xFF000000;
       r.layout.vertical = 1;
       r.layout.margin = 4.0f;
     }},
    {"whole_text",
     [](Request& r) {
       r.text = u"Hello 世界\n第二行";
       r.font.size = 32;
       r.style.face.paint.color = 0xFF1040A0;
       r.style.background.paint = {1, 0xFFF0F0E0, 0, 0, 0, {}};
       r.layout.wholeText = 1;
       r.layout.alignment = 1;
       r.layout.margin = 4.0f;
     }},
    {"fit_mode_1",
     [](Request& r) {
       Plain(r);
       r.font.size = 60;
       r.layout.fitMode = 1;
       r.layout.boxWidth = 16.0f;  // 160 x 40 pixels
       r.layout.boxHeight = 4.0f;
     }},
    {"fit_mode_2_distribute",
     [](Request& r) {
       r.text = u"一二三四五六七八九十";
       r.font.size = 32;
       r.style.face.paint.color = 0xFF000000;
       r.layout.fitMode = 2;
       r.layout.alignment = 4;
       r.layout.boxWidth = 15.0f;  // lines of 150 pixels
       r.layout.boxHeight = 10.0f;
       r.layout.margin = 4.0f;
     }},
};

std::string GoldenPath(const std::string& name) {
  return std::string(CALLIGO_TEST_DATA) + "/render/golden/" + name + ".png";
}

TEST(Golden, RenderedRequestsMatchTheirFixtures) {
  const char* update = std::getenv("CALLIGO_UPDATE_GOLDEN");
  const bool updating = update != nullptr && std::string(update) == "1";
  for (const GoldenCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Request request;
    c.setUp(request);
    const std::optional<Image> actual = RenderInProcess(request);
    ASSERT_TRUE(actual.has_value());
    if (updating) {
      std::filesystem::create_directories(std::filesystem::path(GoldenPath(c.name)).parent_path());
      ASSERT_TRUE(testing::WritePng(GoldenPath(c.name), *actual));
      continue;
    }
    const std::optional<Image> expected = testing::ReadPng(GoldenPath(c.name));
    ASSERT_TRUE(expected.has_value()) << "missing fixture " << GoldenPath(c.name);
    const testing::Comparison result = testing::CompareWeighted(*actual, *expected);
    const bool pass = result.sameSize && result.worstError <= testing::kGoldenTolerance;
    EXPECT_TRUE(result.sameSize) << actual->width << "x" << actual->height << " against "
                                 << expected->width << "x" << expected->height;
    EXPECT_LE(result.worstError, testing::kGoldenTolerance)
        << "at " << result.worstX << "," << result.worstY;
    if (!pass) {
      const std::string dir = std::string(CALLIGO_BUILD_DIR) + "/render_golden_actual";
      std::filesystem::create_directories(dir);
      testing::WritePng(dir + "/" + c.name + ".png", *actual);
    }
  }
}

TEST(GoldenComparison, ToleranceFollowsTheLocalGradient) {
  // A 3x3 image: flat grey, or a hard edge down the middle column.
  auto image = [](uint32_t left, uint32_t middle, uint32_t right) {
    return Image{3, 3, {left, middle, right, left, middle, right, left, middle, right}};
  };
  const Image flat = image(0xFF808080, 0xFF808080, 0xFF808080);
  const Image edge = image(0xFF000000, 0xFF808080, 0xFFFFFFFF);
  struct Case {
    const char* name;
    Image actual;
    const Image& expected;
    bool passes;
  };
  const Case cases[] = {
      {"identical", flat, flat, true},
      {"one level in a flat area", image(0xFF808080, 0xFF818181, 0xFF808080), flat, true},
      {"three levels in a flat area", image(0xFF808080, 0xFF838383, 0xFF808080), flat, false},
      {"eight levels on a steep edge", image(0xFF000000, 0xFF888888, 0xFFFFFFFF), edge, true},
      {"edge pixel jumping to the bright side", image(0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF), edge, false},
      {"transparent against opaque", image(0, 0, 0), flat, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::Comparison result = testing::CompareWeighted(c.actual, c.expected);
    EXPECT_TRUE(result.sameSize);
    EXPECT_EQ(result.worstError <= testing::kGoldenTolerance, c.passes) << result.worstError;
  }
  EXPECT_FALSE(testing::CompareWeighted(Image{2, 1, {0, 0}}, flat).sameSize);
}

}  // namespace
}  // namespace calligo
