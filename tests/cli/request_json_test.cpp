// The JSON request format and the stream decoder: every field survives
// JSON -> request -> stream -> JSON, mistakes are named by their field, and
// no byte sequence makes the decoder do more than refuse.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "calligo/request_json.h"
#include "client/stream_writer.h"
#include "support/seed.h"

namespace calligo::cli {
namespace {

// A request in which every field differs from its initial value.
client::Request EveryFieldSet() {
  client::Request r;
  r.text = u"你好\nWorld";
  r.text.push_back(u'\xD800');  // a lone surrogate travels as it is
  r.prefix = u"«";
  r.suffix = u"»";
  r.fontInfo = {u"DejaVu Sans", 72, 1, 1};
  auto& s = r.styleInfo;
  s.background.paint = {1, 0xFF203040, 2, 3, 4, {{0.25f, 0xFF00FF00, 1, 2, 0.75f, 3, 4}}};
  s.background.reserved = 5;
  s.background.angle = 30;
  s.face.paint = {0, 0x11223344, 1, 1, 7, {{0.0f, 1, 0, 0xFFFFFFFF, 0.5f, 0, 0}, {1.0f, 2, 0, 0, 0.5f, 0, 9}}};
  s.face.label = u"label";
  s.face.hollow = 1, s.face.reserved1 = 0, s.face.repeat = 3, s.face.angle = -90, s.face.reserved2 = 8;
  s.stroke.paint = {1, 0xFF0000FF, 0, 0, 33, {}};
  s.outerStroke.paint = {1, 0xFFFFD700, 0, 0, 66, {}};
  s.outerStroke.blur = {2.5f, 0, 7.0f};
  s.shadow.paint = {1, 0x80000000, 0, 0, -20, {}};
  s.shadow.angle = 135;
  s.shadow.blur = {std::numeric_limits<float>::infinity(), 2, std::numeric_limits<float>::quiet_NaN()};
  auto& l = r.layoutInfo;
  l.charsPerLine = 3, l.fitMode = 2, l.stretchMode = 3, l.wholeText = 1, l.charSpacing = -4;
  l.lineSpacing = 6, l.alignment = 4, l.leftToRight = 0, l.vertical = 1, l.limitScale = 1;
  l.maxScaleX = 1.5f, l.maxScaleY = 0.1f, l.finalBlur = {1.25f, 0, 3.0f}, l.margin = -3.5f;
  l.scaleX = 0.3f, l.scaleY = 1e-20f, l.boxWidth = 40.5f, l.boxHeight = 12.0f;
  return r;
}

TEST(RequestJson, EveryFieldSurvivesJsonAndStream) {
  for (const client::CharWidth width : {client::CharWidth::Wide, client::CharWidth::Narrow}) {
    client::Request original = EveryFieldSet();
    original.charWidth = width;
    if (width == client::CharWidth::Narrow) {
      // 8-bit strings hold what the code page holds.
      original.text = u"你好 World", original.prefix = u"<", original.suffix = u">";
    }
    const std::vector<uint8_t> stream = client::EncodeRequest(original);

    client::Request fromJson;
    ApplyRequestJson(RequestToJson(original), fromJson);
    EXPECT_EQ(client::EncodeRequest(fromJson), stream);

    size_t trailing = 1;
    const client::Request decoded = DecodeRequestStream(stream, &trailing);
    EXPECT_EQ(trailing, 0u);
    EXPECT_EQ(decoded.charWidth, width);
    EXPECT_EQ(client::EncodeRequest(decoded), stream);
    EXPECT_EQ(RequestToJson(decoded), RequestToJson(original));
  }
}

TEST(RequestJson, ReadableValues) {
  client::Request r;
  r.layoutInfo.maxScaleX = 0.1f;
  r.styleInfo.shadow.blur.radius = -std::numeric_limits<float>::infinity();
  r.styleInfo.face.paint.color = 0x80FF0000;
  const std::string json = RequestToJson(r);
  EXPECT_NE(json.find("\"maxScaleX\": 0.1,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"radius\": \"-inf\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"color\": \"0x80FF0000\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"faceName\": \"黑体\""), std::string::npos) << json;

  // The enumerated fields by name, the box in pixels; values without a name
  // as numbers, a box that pixels cannot carry exactly in its own units.
  r.layoutInfo.alignment = 3, r.layoutInfo.fitMode = 2, r.layoutInfo.stretchMode = 1;
  r.layoutInfo.boxWidth = 30, r.layoutInfo.boxHeight = 12.5f;
  const std::string named = RequestToJson(r);
  for (const char* fragment : {"\"alignment\": \"justify\"", "\"fitMode\": \"wrap\"", "\"stretchMode\": \"width\"",
                               "\"boxWidthPx\": 300.0", "\"boxHeightPx\": 125.0"}) {
    EXPECT_NE(named.find(fragment), std::string::npos) << fragment << "\n" << named;
  }
  r.layoutInfo.alignment = 7, r.layoutInfo.fitMode = -1, r.layoutInfo.boxWidth = 7.77f;  // 77.7 px does not read back as it
  const std::string numbers = RequestToJson(r);
  for (const char* fragment : {"\"alignment\": 7", "\"fitMode\": -1", "\"boxWidth\": "}) {
    EXPECT_NE(numbers.find(fragment), std::string::npos) << fragment << "\n" << numbers;
  }
  client::Request back;
  ApplyRequestJson(numbers, back);
  EXPECT_EQ(client::EncodeRequest(back), client::EncodeRequest(r));
}

// Files written before names existed (numbers, the box in units of 10 px,
// colours as #AARRGGBB) load to the same stream as the readable form.
TEST(RequestJson, NamesAndNumbersLoadToTheSameStream) {
  const struct {
    const char* numeric;
    const char* readable;
  } cases[] = {
      {R"({"layoutInfo": {"alignment": 1}})", R"({"layoutInfo": {"alignment": "center"}})"},
      {R"({"layoutInfo": {"alignment": 4}})", R"({"layoutInfo": {"alignment": "Distribute"}})"},
      {R"({"layoutInfo": {"fitMode": 1, "boxWidth": 40, "boxHeight": 10}})",
       R"({"layoutInfo": {"fitMode": "scale", "boxWidthPx": 400, "boxHeightPx": 100}})"},
      {R"({"layoutInfo": {"fitMode": 2, "stretchMode": 3, "boxWidth": 25.5}})",
       R"({"layoutInfo": {"fitMode": "wrap", "stretchMode": "auto", "boxWidthPx": 255}})"},
      {R"({"layoutInfo": {"stretchMode": 2}})", R"({"layoutInfo": {"stretchMode": "height"}})"},
      {R"({"layoutInfo": {"alignment": 9}})", R"({"layoutInfo": {"alignment": 9.0}})"},
      {R"({"styleInfo": {"shadow": {"color": "#80000000"}}})", R"({"styleInfo": {"shadow": {"color": "0x80000000"}}})"},
      {R"({"styleInfo": {"shadow": {"color": 2147483648}}})", R"j({"styleInfo": {"shadow": {"color": "rgba(0,0,0,0.5)"}}})j"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.readable);
    client::Request numeric, readable;
    std::vector<std::string> notes;
    ApplyRequestFile(c.numeric, numeric, &notes);
    ApplyRequestJson(c.readable, readable);
    EXPECT_EQ(client::EncodeRequest(numeric), client::EncodeRequest(readable));
  }
  // The box from pixels is the command line's: --fit scale:400x100.
  client::Request r;
  ApplyRequestJson(R"({"layoutInfo": {"boxWidthPx": 333, "boxHeightPx": 0.5}})", r);
  EXPECT_EQ(r.layoutInfo.boxWidth, 333.0f / 10.0f);
  EXPECT_EQ(r.layoutInfo.boxHeight, 0.5f / 10.0f);
}

// "#" with eight digits: CSS (alpha last) in a document that declares
// "format": 2 and in one from a program; alpha first in one that declares
// format 1, and in a request file that declares nothing, which also gets a
// note naming the field and the CSS spelling. Every other form reads the same
// in all of them, silently.
TEST(RequestJson, FormatDecidesHowEightDigitHashColoursRead) {
  enum class From { Program, File };
  const struct {
    From from;
    const char* format;  // the "format" member, or nullptr
    uint32_t face;       // "#80FF0000"
    bool note;
  } cases[] = {
      {From::Program, nullptr, 0x0080FF00, false}, {From::Program, "2", 0x0080FF00, false},
      {From::Program, "1", 0x80FF0000, false},     {From::File, nullptr, 0x80FF0000, true},
      {From::File, "2", 0x0080FF00, false},        {From::File, "1", 0x80FF0000, false},
      {From::File, "2.0", 0x0080FF00, false},
  };
  for (const auto& c : cases) {
    const std::string head = c.format ? std::string(R"({"format": )") + c.format + ", " : std::string("{");
    const std::string json = head + R"j("styleInfo": {"face": {"color": "#80FF0000"}, "stroke": {"color": "#f008"},
        "shadow": {"color": "0x80FF0000"}, "background": {"color": "rgba(255,0,0,0.5)"}}})j";
    SCOPED_TRACE(json);
    std::vector<std::string> notes;
    client::Request r;
    if (c.from == From::File) {
      ApplyRequestFile(json, r, &notes);
    } else {
      ApplyRequestJson(json, r, &notes);
    }
    EXPECT_EQ(r.styleInfo.face.paint.color, c.face);
    EXPECT_EQ(r.styleInfo.stroke.paint.color, 0x88FF0000u);
    EXPECT_EQ(r.styleInfo.shadow.paint.color, 0x80FF0000u);
    EXPECT_EQ(r.styleInfo.background.paint.color, 0x80FF0000u);
    ASSERT_EQ(notes.size(), c.note ? 1u : 0u);
    if (c.note) {
      for (const char* fragment : {"styleInfo.face.color", "alpha first", "\"#FF000080\"", "\"format\": 2",
                                   "0x80FF0000"}) {
        EXPECT_NE(notes[0].find(fragment), std::string::npos) << fragment << " in " << notes[0];
      }
    }
  }
  // What the writer writes declares the format and reads back the same,
  // whichever way it is read.
  client::Request r = EveryFieldSet();
  const std::string written = RequestToJson(r);
  EXPECT_EQ(written.rfind("{\n  \"format\": 2,", 0), 0u) << written;
  client::Request asProgram, asFile;
  std::vector<std::string> notes;
  ApplyRequestJson(written, asProgram);
  ApplyRequestFile(written, asFile, &notes);
  EXPECT_EQ(client::EncodeRequest(asProgram), client::EncodeRequest(r));
  EXPECT_EQ(client::EncodeRequest(asFile), client::EncodeRequest(r));
  EXPECT_TRUE(notes.empty());
}

TEST(RequestJson, MistakesNameTheirField) {
  const struct {
    const char* json;
    const char* fragment;
  } cases[] = {
      {R"({"fontInfo": {"facename": "x"}})", "fontInfo.facename: no such field"},
      {R"({"layoutInfo": {"alignment": "middle"}})",
       "layoutInfo.alignment: expected one of near, center, far, justify, distribute (or a number)"},
      {R"({"layoutInfo": {"alignment": true}})", "layoutInfo.alignment: expected a whole number"},
      {R"({"layoutInfo": {"stretchMode": "sideways"}})", "layoutInfo.stretchMode: expected one of none, width"},
      {R"({"layoutInfo": {"boxWidth": 4, "boxWidthPx": 40}})", "layoutInfo.boxWidthPx: gives the same length as boxWidth"},
      {R"({"layoutInfo": {"boxHeightPx": "tall"}})", "layoutInfo.boxHeightPx: expected a number"},
      {R"({"layoutInfo": {"charsPerLine": 2147483648}})", "layoutInfo.charsPerLine"},
      {R"({"layoutInfo": {"margin": 1e300}})", "too large for a 32-bit float"},
      {R"({"layoutInfo": {"finalBlur": {"radius": "big"}}})", "layoutInfo.finalBlur.radius"},
      {R"({"styleInfo": {"stroke": {"color": "reed"}}})", "styleInfo.stroke.color: expected a colour"},
      {R"({"styleInfo": {"face": {"stops": [{"positon": 1}]}}})", "styleInfo.face.stops[0].positon"},
      {R"({"styleInfo": {"face": {"stops": {}}}})", "styleInfo.face.stops: expected a list"},
      {R"({"styleInfo": {"shadow": 5}})", "styleInfo.shadow: expected an object"},
      {R"({"text": [65, 70000]})", "text: a list of UTF-16 units"},
      {R"({"text": 5})", "text: expected a string"},
      {R"({"charWidth": "medium"})", "charWidth: expected \"wide\" or \"narrow\""},
      {R"({"format": 3})", "format: expected 2 (colours as CSS writes them"},
      {R"({"format": "2"})", "format: expected 2"},
      {R"({"format": 1.5})", "format: expected 2"},
      {R"([1, 2])", "expected an object"},
      {R"({"text": "a",})", "not valid JSON"},
      {"", "not valid JSON"},
      {"{\"text\": \"[[[[\", \"prefix\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}",
       "nested more than 32 levels deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    client::Request r;
    try {
      ApplyRequestJson(c.json, r);
      ADD_FAILURE() << "accepted";
    } catch (const RequestFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

TEST(RequestStream, EveryShortStreamIsRefusedNamingTheField) {
  const std::vector<uint8_t> stream = client::EncodeRequest(EveryFieldSet());
  for (size_t n = 0; n < stream.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(DecodeRequestStream({stream.data(), n}, nullptr), RequestFormatError);
  }
  try {
    DecodeRequestStream({stream.data(), stream.size() - 1}, nullptr);
  } catch (const RequestFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("while reading suffix"), std::string::npos) << e.what();
  }
  client::Request plain;
  const std::vector<uint8_t> plainStream = client::EncodeRequest(plain);
  try {
    DecodeRequestStream({plainStream.data(), plainStream.size() - 10}, nullptr);
  } catch (const RequestFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("layoutInfo."), std::string::npos) << e.what();
  }
}

TEST(RequestStream, RandomBytesDecodeOrRefuse) {
  const uint32_t seed = calligo::testing::TestSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::vector<uint8_t> valid = client::EncodeRequest(EveryFieldSet());
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes = valid;
    for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    try {
      const client::Request r = DecodeRequestStream(bytes, nullptr);
      RequestToJson(r);  // whatever was read can be shown
    } catch (const RequestFormatError&) {
    }
  }
}

}  // namespace
}  // namespace calligo::cli
