// Pictures as people ask for them through `calligo render`: a margin left
// out holds every layer, a margin given that cuts one is warned about, a
// title card shows no cut, contain keeps the text's shape, and a card's fit
// re-wraps the text to fill the canvas.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/png_file.h"
#include "cli_test_util.h"
#include "client/reply.h"
#include "support/pinned_fonts.h"

namespace calligo::cli {
namespace {

using testing::CommandResult;
using testing::RunCalligo;
using testing::ScratchDir;

// The box of the pixels that are not fully transparent.
struct Ink {
  int32_t left = 0, top = 0, right = -1, bottom = -1;  // inclusive
  int32_t Width() const { return right - left + 1; }
  int32_t Height() const { return bottom - top + 1; }
};

Ink InkOf(const client::Image& image) {
  Ink ink{image.width, image.height, -1, -1};
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      if (image.At(x, y) >> 24 == 0) continue;
      ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

// Pixels on the picture's outermost rows and columns that hold paint.
int PaintedEdgePixels(const client::Image& image) {
  int painted = 0;
  for (int32_t x = 0; x < image.width; ++x) {
    painted += (image.At(x, 0) >> 24 != 0) + (image.At(x, image.height - 1) >> 24 != 0);
  }
  for (int32_t y = 1; y + 1 < image.height; ++y) {
    painted += (image.At(0, y) >> 24 != 0) + (image.At(image.width - 1, y) >> 24 != 0);
  }
  return painted;
}

// Bands of rows that hold ink, separated by rows without: the text's lines.
int InkBands(const client::Image& image) {
  int bands = 0;
  bool inBand = false;
  for (int32_t y = 0; y < image.height; ++y) {
    bool ink = false;
    for (int32_t x = 0; x < image.width && !ink; ++x) ink = image.At(x, y) >> 24 != 0;
    if (ink && !inBand) ++bands;
    inBand = ink;
  }
  return bands;
}

// The largest difference of one channel between two pictures of one size.
int LargestDifference(const client::Image& a, const client::Image& b) {
  int largest = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    for (const int shift : {0, 8, 16, 24}) {
      const int d = static_cast<int>(a.pixels[i] >> shift & 0xFF) - static_cast<int>(b.pixels[i] >> shift & 0xFF);
      largest = std::max(largest, d < 0 ? -d : d);
    }
  }
  return largest;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class CardTest : public ::testing::Test {
 protected:
  void SetUp() override { calligo::testing::PinTestFonts(); }

  // Renders in this process with `args`; the picture, or an empty one.
  client::Image Render(std::vector<std::string> args, CommandResult* result = nullptr) {
    args.insert(args.begin(), "render");
    args.insert(args.end(), {"--font", "DejaVu Sans", "--in-process", "-o", dir_ / "p.png"});
    const CommandResult run = RunCalligo(args, dir_);
    if (result) *result = run;
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    std::optional<client::Image> image = ReadPng(dir_ / "p.png");
    std::filesystem::remove(dir_ / "p.png");
    return image.value_or(client::Image{});
  }

  ScratchDir dir_;
};

// The layers that reach past the letters, each far past the margin the
// records start with (12.5 pixels a side).
const struct {
  const char* name;
  std::vector<std::string> style;
} kReachingLayers[] = {
    {"wide stroke", {"Title", "--face", "white", "--stroke", "black:120"}},
    {"shadow, far and blurred", {"Title", "--shadow", "black:60:45:4"}},
    {"shadow up and left", {"Td", "--shadow", "navy:90:225:8"}},
    {"soft outer stroke", {"Td", "--outer-stroke", "gold:90:4"}},
    {"every layer, italic", {"fjT", "--italic", "--stroke", "black:60", "--outer-stroke", "red:120:2",
                              "--shadow", "black:60:135:3"}},
    {"vertical", {"Td", "--vertical", "--stroke", "black:120", "--shadow", "black:60:90:4"}},
};

TEST_F(CardTest, AMarginLeftOutHoldsEveryLayer) {
  for (const auto& c : kReachingLayers) {
    SCOPED_TRACE(c.name);
    const client::Image automatic = Render(c.style);
    ASSERT_GT(automatic.width, 0);
    EXPECT_EQ(PaintedEdgePixels(automatic), 0);
    // The records' own margin cuts every one of these.
    std::vector<std::string> cut = c.style;
    cut.insert(cut.end(), {"--margin", "25"});
    EXPECT_GT(PaintedEdgePixels(Render(cut)), 0);
  }
  // Where nothing reaches past it, the margin stays the records' 25: the
  // pictures of plain text and of the usual thin stroke do not change.
  for (const std::vector<std::string>& style :
       {std::vector<std::string>{"Plain"}, std::vector<std::string>{"Thin", "--stroke", "black:20"}}) {
    std::vector<std::string> given = style;
    given.insert(given.end(), {"--margin", "25"});
    const client::Image a = Render(style), b = Render(given);
    EXPECT_EQ(a.width, b.width);
    EXPECT_TRUE(a.pixels == b.pixels) << style[0];
  }
}

TEST_F(CardTest, AMarginGivenThatCutsALayerIsWarnedAboutOnce) {
  const std::vector<std::string> style = {"Title", "--stroke", "black:120", "--shadow", "black:60:45:4"};
  const auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = style;
    args.insert(args.end(), extra.begin(), extra.end());
    CommandResult result;
    Render(args, &result);
    return result.err;
  };
  const std::string cut = run({"--margin", "30"});
  EXPECT_EQ(Count(cut, "warning:"), 1u) << cut;
  for (const char* part : {"the margin 30 cuts the stroke (20 px) and the shadow (32 px)", "15 px"}) {
    EXPECT_NE(cut.find(part), std::string::npos) << cut;
  }
  // The same margin from a request file.
  testing::WriteWhole(dir_ / "r.json", R"({"layoutInfo": {"margin": 30}})");
  EXPECT_EQ(Count(run({"--request", dir_ / "r.json"}), "warning: the margin 30 cuts"), 1u);
  // A margin that holds them, or none given: no warning.
  EXPECT_EQ(run({"--margin", "70"}).find("warning"), std::string::npos);
  EXPECT_EQ(run({}).find("warning"), std::string::npos);
  testing::WriteWhole(dir_ / "auto.json", R"({"layoutInfo": {"margin": "auto"}})");
  EXPECT_EQ(run({"--request", dir_ / "auto.json"}).find("warning"), std::string::npos);
}

TEST_F(CardTest, ATitleCardShowsNoCut) {
  // Centred, with an even margin the text lands on the same pixels whatever
  // the margin: a margin that holds everything gives the same card (but for
  // a level of rounding where the outlines sit at other coordinates).
  const std::vector<std::string> card = {"Title", "--face", "white", "--stroke", "black:120", "--shadow",
                                         "black:60:45:4", "--canvas", "1280x720", "--gravity", "center"};
  const auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = card;
    args.insert(args.end(), extra.begin(), extra.end());
    return Render(args);
  };
  const client::Image automatic = with({});
  const client::Image huge = with({"--margin", "400"});
  ASSERT_EQ(automatic.width, 1280);
  ASSERT_EQ(huge.width, 1280);
  EXPECT_LE(LargestDifference(automatic, huge), 2);
  // The records' margin (evened) cuts the stroke and the shadow: a straight
  // edge inside the card.
  EXPECT_GT(LargestDifference(with({"--margin", "24"}), huge), 100);
}

TEST_F(CardTest, ContainKeepsTheShapeAndScaleStretches) {
  const std::vector<std::string> text = {"Shape kept", "--size", "80"};
  const auto fitted = [&](const std::string& fit) {
    std::vector<std::string> args = text;
    args.insert(args.end(), {"--fit", fit});
    return InkOf(Render(args));
  };
  const Ink plain = InkOf(Render(text));
  ASSERT_GT(plain.Width(), 300);
  const double aspect = double(plain.Width()) / plain.Height();
  for (const char* box : {"300x300", "1000x50"}) {
    SCOPED_TRACE(box);
    const Ink contained = fitted(std::string("contain:") + box);
    const int boxWidth = std::stoi(box), boxHeight = std::stoi(std::string(box).substr(std::string(box).find('x') + 1));
    EXPECT_LE(contained.Width(), boxWidth + 2);
    EXPECT_LE(contained.Height(), boxHeight + 2);
    EXPECT_NEAR(double(contained.Width()) / contained.Height(), aspect, aspect * 0.06);
  }
  // A box larger than the text leaves it as it is.
  const Ink roomy = fitted("contain:5000x5000");
  EXPECT_EQ(roomy.Width(), plain.Width());
  EXPECT_EQ(roomy.Height(), plain.Height());
  // scale: each axis on its own, so the text comes out squashed.
  const Ink scaled = fitted("scale:300x300");
  EXPECT_LE(scaled.Width(), 302);
  EXPECT_EQ(scaled.Height(), plain.Height());
}

TEST_F(CardTest, ACardsFitReWrapsToFillTheCanvas) {
  const std::string sentence = "The quick brown fox jumps over the lazy dog and runs far, far away";
  CommandResult result;
  const client::Image card =
      Render({sentence, "--whole-text", "--size", "200", "--canvas", "1280x720", "--fit"}, &result);
  ASSERT_EQ(card.width, 1280);
  ASSERT_EQ(card.height, 720);
  const size_t at = result.err.find("--fit: font size ");
  ASSERT_NE(at, std::string::npos) << result.err;
  const int size = std::stoi(result.err.substr(at + 17));
  // On one line the text would fit at about 37 pixels; wrapped, several
  // lines fill the card at more than three times that.
  EXPECT_GT(size, 110) << result.err;
  EXPECT_LE(size, 200);
  EXPECT_GE(InkBands(card), 3);
  EXPECT_EQ(PaintedEdgePixels(card), 0);
  const Ink ink = InkOf(card);
  EXPECT_GT(ink.Height(), 720 / 2) << "the lines fill the card";

  // Short text grows no larger than --size.
  Render({"Hi", "--size", "80", "--canvas", "1280x720", "--fit"}, &result);
  EXPECT_NE(result.err.find("font size 80 "), std::string::npos) << result.err;
}

}  // namespace
}  // namespace calligo::cli
