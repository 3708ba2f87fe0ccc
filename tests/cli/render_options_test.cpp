// The render command line: each option sets exactly its request fields, each
// bad value is refused with a message that names the option, the value and
// the accepted form, and a JSON request file means the same as the options.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "calligo/color.h"
#include "cli/exit_codes.h"
#include "cli/render_options.h"
#include "calligo/request_json.h"
#include "cli_test_util.h"
#include "client/stream_writer.h"
#include "support/seed.h"

namespace calligo::cli {
namespace {

using Args = std::vector<std::string>;

struct OptionCase {
  Args args;
  std::function<void(client::Request&)> expect;  // applied to a default request
};

TEST(RenderOptions, EachOptionSetsItsFields) {
  const OptionCase cases[] = {
      {{"--text", "你好 Hi"}, [](auto& r) { r.text = u"你好 Hi"; }},
      {{"--text", "a\nb\r\nc\rd\n"}, [](auto& r) { r.text = u"a\r\nb\r\nc\rd\r\n"; }},
      {{"--prefix", "<", "--suffix", ">"}, [](auto& r) { r.prefix = u"<", r.suffix = u">"; }},
      {{"--font", "DejaVu Sans"}, [](auto& r) { r.fontInfo.faceName = u"DejaVu Sans"; }},
      {{"--size", "48"}, [](auto& r) { r.fontInfo.size = 48; }},
      {{"--bold", "--italic"}, [](auto& r) { r.fontInfo.bold = 1, r.fontInfo.italic = 1; }},
      {{"--narrow"}, [](auto& r) { r.charWidth = client::CharWidth::Narrow; }},
      {{"--face", "none"}, [](auto& r) { r.styleInfo.face.paint.enabled = 0; }},
      {{"--face", "#102030"}, [](auto& r) { r.styleInfo.face.paint.color = 0xFF102030; }},
      {{"--hollow"}, [](auto& r) { r.styleInfo.face.hollow = 1; }},
      {{"--stroke", "black:30"},
       [](auto& r) { r.styleInfo.stroke.paint = {1, 0xFF000000, 0, 0, 30, {}}; }},
      {{"--outer-stroke", "gold:60:2"},
       [](auto& r) {
         r.styleInfo.outerStroke.paint = {1, 0xFFFFD700, 0, 0, 60, {}};
         r.styleInfo.outerStroke.blur = {2.0f, 1, 2.0f};
       }},
      {{"--shadow", "rgba(0,0,0,0.5):20:45:5"},
       [](auto& r) {
         r.styleInfo.shadow.paint = {1, 0x80000000, 0, 0, 20, {}};
         r.styleInfo.shadow.angle = 45;
         r.styleInfo.shadow.blur = {5.0f, 1, 5.0f};
       }},
      {{"--shadow", "0x40FF0000:-10:270"},  // blur left out: the record's own
       [](auto& r) {
         r.styleInfo.shadow.paint = {1, 0x40FF0000, 0, 0, -10, {}};
         r.styleInfo.shadow.angle = 270;
       }},
      {{"--background", "ivory"},
       [](auto& r) { r.styleInfo.background.paint.enabled = 1, r.styleInfo.background.paint.color = 0xFFFFFFF0; }},
      {{"--blur", "3.5"}, [](auto& r) { r.layoutInfo.finalBlur = {3.5f, 1, 3.5f}; }},
      {{"--chars-per-line", "4"}, [](auto& r) { r.layoutInfo.charsPerLine = 4; }},
      {{"--vertical", "--rtl"}, [](auto& r) { r.layoutInfo.vertical = 1, r.layoutInfo.leftToRight = 0; }},
      {{"--align", "center"}, [](auto& r) { r.layoutInfo.alignment = 1; }},
      {{"--align", "distribute"}, [](auto& r) { r.layoutInfo.alignment = 4; }},
      {{"--char-spacing", "-5", "--line-spacing", "12"},
       [](auto& r) { r.layoutInfo.charSpacing = -5, r.layoutInfo.lineSpacing = 12; }},
      {{"--fit", "scale:400x100"},
       [](auto& r) { r.layoutInfo.fitMode = 1, r.layoutInfo.boxWidth = 40, r.layoutInfo.boxHeight = 10; }},
      {{"--fit", "wrap:250x80", "--stretch"},
       [](auto& r) {
         r.layoutInfo.fitMode = 2, r.layoutInfo.boxWidth = 25, r.layoutInfo.boxHeight = 8;
         r.layoutInfo.stretchMode = 3;
       }},
      {{"--stretch=height"}, [](auto& r) { r.layoutInfo.stretchMode = 2; }},
      {{"--stretch", "width", "--vertical"}, [](auto& r) { r.layoutInfo.stretchMode = 1, r.layoutInfo.vertical = 1; }},
      {{"--limit-scale", "1.5,2"},
       [](auto& r) { r.layoutInfo.limitScale = 1, r.layoutInfo.maxScaleX = 1.5f, r.layoutInfo.maxScaleY = 2; }},
      {{"--whole-text"}, [](auto& r) { r.layoutInfo.wholeText = 1; }},
      {{"--lang", "zh-Hant-TW", "--features", "ss01,-liga"},
       [](auto& r) { r.extensions = {records::kWrapAtCells, "zh-Hant-TW", "ss01,-liga"}; }},
      {{"--margin", "0"}, [](auto& r) { r.layoutInfo.margin = 0; }},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParsedRender parsed = ParseRenderArguments(c.args);
    ASSERT_EQ(parsed.exitCode, -1) << parsed.message;
    client::Request expected = DefaultRequest();
    c.expect(expected);
    // Equal streams: the option set its fields and touched nothing else.
    EXPECT_EQ(client::EncodeRequest(parsed.command.request), client::EncodeRequest(expected));
  }
}

TEST(RenderOptions, RunningAndOutputOptions) {
  const ParsedRender parsed = ParseRenderArguments(
      {"-o", "a.png", "--raw", "a.raw", "--dump-request", "a.bin", "--host", "/x/host", "--in-process",
       "--timeout", "2.5", "--max-pixels", "1000"});
  ASSERT_EQ(parsed.exitCode, -1) << parsed.message;
  const RenderCommand& c = parsed.command;
  EXPECT_EQ(c.output, "a.png");
  EXPECT_EQ(c.rawPath, "a.raw");
  EXPECT_EQ(c.dumpPath, "a.bin");
  EXPECT_EQ(c.hostPath, "/x/host");
  EXPECT_TRUE(c.inProcess);
  EXPECT_EQ(c.timeout.count(), 2500);
  EXPECT_EQ(c.maxPixels, 1000);
}

struct BadCase {
  Args args;
  int exitCode;
  std::vector<std::string> fragments;  // each must appear in the message
};

TEST(RenderOptions, BadValuesNameOptionValueAndForm) {
  const BadCase cases[] = {
      {{"--size", "abc"}, kExitUsage, {"--size \"abc\"", "not a whole number", "expected --size PX", "e.g. --size 100"}},
      {{"--size", "0"}, kExitUsage, {"--size \"0\"", "out of range 1...65536"}},
      {{"--stroke", "red"}, kExitUsage, {"--stroke \"red\"", "1 part", "COLOR:WIDTH", "e.g. --stroke black:20"}},
      {{"--stroke", "reed:20"}, kExitUsage, {"COLOR \"reed\" is not a colour", "#RRGGBBAA", "0xAARRGGBB"}},
      {{"--stroke", "red:thick"}, kExitUsage, {"WIDTH \"thick\" is not a whole number"}},
      {{"--outer-stroke", "red:20"}, kExitUsage, {"--outer-stroke", "COLOR:WIDTH:FACTOR"}},
      {{"--shadow", "red:20:45:300"}, kExitUsage, {"--shadow", "BLUR \"300\" is out of range"}},
      {{"--shadow", "red:20"}, kExitUsage, {"COLOR:DISTANCE:ANGLE[:BLUR]"}},
      {{"--face", "#12345"}, kExitUsage, {"--face \"#12345\"", "not a colour"}},
      {{"--blur", "-1"}, kExitUsage, {"--blur \"-1\"", "out of range"}},
      {{"--blur", "nan"}, kExitUsage, {"--blur \"nan\"", "not a number"}},
      {{"--align", "middle"}, kExitUsage, {"\"middle\" is not an alignment", "near|center|far|justify|distribute"}},
      {{"--lang", "1ab"}, kExitUsage, {"is not a language tag"}},
      {{"--features", "liga\tx"}, kExitUsage, {"is not a feature list"}},
      {{"--fit", "squeeze:10x10"}, kExitUsage, {"neither scale nor wrap", "scale:WxH|wrap:WxH"}},
      {{"--fit", "scale:100"}, kExitUsage, {"size \"100\" is not WxH"}},
      {{"--limit-scale", "2"}, kExitUsage, {"--limit-scale \"2\"", "X,Y"}},
      {{"--stretch=diagonal"}, kExitUsage, {"--stretch \"diagonal\"", "auto|width|height|none"}},
      {{"--text", "\xFF"}, kExitUsage, {"--text", "not well-formed UTF-8"}},
      {{"--font", ""}, kExitUsage, {"--font", "empty"}},
      {{"--max-pixels", "0"}, kExitUsage, {"--max-pixels \"0\"", "out of range"}},
      {{"--text-file", "/nonexistent/poem.txt"}, kExitFile, {"--text-file", "cannot open", "No such file"}},
      {{"--request", "/nonexistent/r.json"}, kExitFile, {"--request", "cannot read"}},
      {{"--bogus"}, kExitUsage, {"--bogus", "calligo render --help"}},
      {{"--size"}, kExitUsage, {"--size"}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParsedRender parsed = ParseRenderArguments(c.args);
    EXPECT_EQ(parsed.exitCode, c.exitCode) << parsed.message;
    for (const std::string& fragment : c.fragments) {
      EXPECT_NE(parsed.message.find(fragment), std::string::npos) << parsed.message;
    }
  }
}

TEST(RenderOptions, HelpListsEveryGroupUnitsAndExitCodes) {
  const ParsedRender parsed = ParseRenderArguments({"--help"});
  EXPECT_EQ(parsed.exitCode, kExitOk);
  for (const char* fragment : {"--outer-stroke", "--limit-scale", "--in-process", "1/300 of the font size",
                               "Exit codes", "#RRGGBBAA", "0xAARRGGBB", "hsl(", "rgba(", "--canvas", "--gravity",
                               "-o - writes PNG to standard output", "--quality", "--version"}) {
    EXPECT_NE(parsed.message.find(fragment), std::string::npos) << fragment;
  }
}

TEST(RenderOptions, JsonFileMeansTheSameAsOptions) {
  testing::ScratchDir dir;
  const std::string file = dir / "request.json";
  testing::WriteWhole(file, R"({
    "text": "你好", "suffix": "!",
    "fontInfo": {"faceName": "DejaVu Sans", "size": 80, "bold": 1},
    "styleInfo": {
      "face": {"color": "red"},
      "stroke": {"enabled": 1, "color": "#FF000000", "width": 20},
      "shadow": {"enabled": 1, "color": 2147483648, "width": 20, "angle": 45,
                 "blur": {"radius": 5, "paramRadius": 5}}
    },
    "layoutInfo": {"vertical": 1, "alignment": 1, "fitMode": 1, "boxWidth": 40, "boxHeight": 10,
                   "finalBlur": {"radius": 1.5, "paramRadius": 1.5}, "margin": 10}
  })");
  const ParsedRender fromFile = ParseRenderArguments({"--request", file});
  const ParsedRender fromOptions = ParseRenderArguments(
      {"--text", "你好", "--suffix", "!", "--font", "DejaVu Sans", "--size", "80", "--bold", "--face", "red",
       "--stroke", "black:20", "--shadow", "#00000080:20:45:5", "--vertical", "--align", "center", "--fit",
       "scale:400x100", "--blur", "1.5", "--margin", "10"});
  ASSERT_EQ(fromFile.exitCode, -1) << fromFile.message;
  ASSERT_EQ(fromOptions.exitCode, -1) << fromOptions.message;
  EXPECT_EQ(client::EncodeRequest(fromFile.command.request), client::EncodeRequest(fromOptions.command.request));

  // Options override the file's fields and leave the others as the file says.
  const ParsedRender overridden =
      ParseRenderArguments({"--request", file, "--size", "70", "--bold=false", "--vertical=false", "--stroke", "none"});
  ASSERT_EQ(overridden.exitCode, -1) << overridden.message;
  client::Request expected = fromFile.command.request;
  expected.fontInfo.size = 70;
  expected.fontInfo.bold = 0;
  expected.layoutInfo.vertical = 0;
  expected.styleInfo.stroke.paint.enabled = 0;
  EXPECT_EQ(client::EncodeRequest(overridden.command.request), client::EncodeRequest(expected));
}

TEST(RenderOptions, TextFileDropsByteOrderMarkAndOneFinalLineBreak) {
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"abc\n", "abc"}, {"abc\r\n", "abc"}, {"\xEF\xBB\xBF" "abc", "abc"}, {"a\nb\n\n", "a\nb\n"}, {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(TrimTextFile(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace calligo::cli

namespace calligo::cli {
namespace {

// Whatever a person types, parsing ends in a request or a message: no
// exception leaves it and every refusal says something.
TEST(RenderOptions, RandomCommandLinesEndInARequestOrAMessage) {
  const char* const words[] = {
      "--text", "--size", "--stroke", "--shadow", "--outer-stroke", "--fit", "--align", "--limit-scale",
      "--blur", "--face", "--stretch", "--stretch=", "--rtl=maybe", "--bold=0", "-o", "--request", "--",
      "-", ":", "::::", "red:", "#", "0x", "1e39", "-2147483649", "nan", "wrap:0x0", "scale:1x1", "x",
      ",", "1,", "\xC3", "none", "",
  };
  const uint32_t seed = calligo::testing::TestSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> args;
    const size_t count = random() % 6;
    for (size_t k = 0; k < count; ++k) args.emplace_back(words[random() % std::size(words)]);
    SCOPED_TRACE(::testing::PrintToString(args));
    ParsedRender parsed;
    ASSERT_NO_THROW(parsed = ParseRenderArguments(args));
    if (parsed.exitCode > 0) {
      EXPECT_FALSE(parsed.message.empty());
    }
  }
}

}  // namespace
}  // namespace calligo::cli
