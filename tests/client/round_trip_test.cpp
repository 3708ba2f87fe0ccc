// The caller's writer against the host's reader: what one writes, the other
// reads back field by field, and the stream has the documented size.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>

#include "client/stream_writer.h"
#include "request/request_records.h"

namespace calligo {
namespace {

using client::CharWidth;
using client::LengthForm;

bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

void ExpectPaint(const client::PaintInfo& w, const PaintInfo& r) {
  EXPECT_EQ(w.enabled, r.enabled);
  EXPECT_EQ(w.color, r.color);
  EXPECT_EQ(w.gradientMode, r.gradientMode);
  EXPECT_EQ(w.gradientType, r.gradientType);
  EXPECT_EQ(w.width, r.width);
  ASSERT_EQ(w.stops.size(), r.stops.size());
  for (size_t i = 0; i < w.stops.size(); ++i) {
    const client::ColorStop& a = w.stops[i];
    const ColorStop& b = r.stops[i];
    EXPECT_TRUE(SameBits(a.position, b.position));
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.reserved1, b.reserved1);
    EXPECT_EQ(a.reserved2, b.reserved2);
    EXPECT_TRUE(SameBits(a.reserved3, b.reserved3));
    EXPECT_EQ(a.reserved4, b.reserved4);
    EXPECT_EQ(a.reserved5, b.reserved5);
  }
}

void ExpectBlur(const client::BlurInfo& w, const BlurInfo& r) {
  EXPECT_TRUE(SameBits(w.radius, r.radius));
}

void ExpectSame(const client::Request& w, const RequestRecords& r) {
  EXPECT_EQ(w.text, r.text);
  EXPECT_EQ(w.prefix, r.prefix);
  EXPECT_EQ(w.suffix, r.suffix);

  EXPECT_EQ(w.fontInfo.faceName, r.fontInfo.faceName);
  EXPECT_EQ(w.fontInfo.size, r.fontInfo.size);
  EXPECT_EQ(w.fontInfo.italic, r.fontInfo.italic);
  EXPECT_EQ(w.fontInfo.bold, r.fontInfo.bold);

  const client::StyleInfo& ws = w.styleInfo;
  const StyleInfo& rs = r.styleInfo;
  ExpectPaint(ws.background.paint, rs.background.paint);
  EXPECT_EQ(ws.background.reserved, rs.background.reserved);
  EXPECT_EQ(ws.background.angle, rs.background.angle);
  ExpectPaint(ws.face.paint, rs.face.paint);
  EXPECT_EQ(ws.face.label, rs.face.label);
  EXPECT_EQ(ws.face.hollow, rs.face.hollow);
  EXPECT_EQ(ws.face.reserved1, rs.face.reserved1);
  EXPECT_EQ(ws.face.repeat, rs.face.repeat);
  EXPECT_EQ(ws.face.angle, rs.face.angle);
  EXPECT_EQ(ws.face.reserved2, rs.face.reserved2);
  ExpectPaint(ws.stroke.paint, rs.stroke.paint);
  ExpectPaint(ws.outerStroke.paint, rs.outerStroke.paint);
  ExpectBlur(ws.outerStroke.blur, rs.outerStroke.blur);
  ExpectPaint(ws.shadow.paint, rs.shadow.paint);
  EXPECT_EQ(ws.shadow.angle, rs.shadow.angle);
  ExpectBlur(ws.shadow.blur, rs.shadow.blur);

  const client::LayoutInfo& wl = w.layoutInfo;
  const LayoutInfo& rl = r.layoutInfo;
  EXPECT_EQ(wl.charsPerLine, rl.charsPerLine);
  EXPECT_EQ(wl.fitMode, rl.fitMode);
  EXPECT_EQ(wl.stretchMode, rl.stretchMode);
  EXPECT_EQ(wl.wholeText, rl.wholeText);
  EXPECT_EQ(wl.charSpacing, rl.charSpacing);
  EXPECT_EQ(wl.lineSpacing, rl.lineSpacing);
  EXPECT_EQ(wl.alignment, rl.alignment);
  EXPECT_EQ(wl.leftToRight, rl.leftToRight);
  EXPECT_EQ(wl.vertical, rl.vertical);
  EXPECT_EQ(wl.limitScale, rl.limitScale);
  EXPECT_TRUE(SameBits(wl.maxScaleX, rl.maxScaleX));
  EXPECT_TRUE(SameBits(wl.maxScaleY, rl.maxScaleY));
  ExpectBlur(wl.finalBlur, rl.finalBlur);
  EXPECT_TRUE(SameBits(wl.margin, rl.margin));
  EXPECT_TRUE(SameBits(wl.scaleX, rl.scaleX));
  EXPECT_TRUE(SameBits(wl.scaleY, rl.scaleY));
  EXPECT_TRUE(SameBits(wl.boxWidth, rl.boxWidth));
  EXPECT_TRUE(SameBits(wl.boxHeight, rl.boxHeight));
}

client::Request Narrow(client::Request r) {
  r.charWidth = CharWidth::Narrow;
  return r;
}

client::Request Busy() {
  client::Request r;
  r.text = u"你好, world\r\n第二行";
  r.prefix = u"【";
  r.suffix = u"】";
  r.fontInfo = {u"Liberation Sans", 48, 1, 1};
  auto& s = r.styleInfo;
  s.background.paint = {1, 0x80102030, 2, 3, 4, {{0.25f, 0xFF00FF00, 1, 2, 0.75f, 3, 4}}};
  s.background.reserved = -5;
  s.background.angle = 45;
  s.face.label = u"face";
  s.face.hollow = 1;
  s.face.repeat = 3;
  s.face.paint.stops = {{0.0f, 1, 0, 0, 0.5f, 0, 0}, {1.0f, 2, 0, 0, 0.5f, 0, 0}};
  s.stroke.paint = {1, 0xFFFF0000, 0, 0, 30, {}};
  s.outerStroke.paint = {1, 0xFF0000FF, 0, 0, 60, {}};
  s.outerStroke.blur = {4.0f, 0, 123.0f};
  s.shadow.paint = {1, 0x80000000, 0, 0, 25, {}};
  s.shadow.angle = 135;
  s.shadow.blur = {8.0f, 1, -1.0f};
  auto& l = r.layoutInfo;
  l.charsPerLine = 7;
  l.fitMode = 2;
  l.stretchMode = 3;
  l.wholeText = 1;
  l.charSpacing = -3;
  l.lineSpacing = 12;
  l.alignment = 4;
  l.leftToRight = 0;
  l.vertical = 1;
  l.limitScale = 1;
  l.maxScaleX = 2.5f;
  l.maxScaleY = NAN;
  l.finalBlur = {1.5f, 0, 0.0f};
  l.margin = -10.0f;
  l.scaleX = 0.5f;
  l.scaleY = INFINITY;
  l.boxWidth = 30.0f;
  l.boxHeight = 12.5f;
  return r;
}

TEST(RoundTrip, WriterAndReaderAgree) {
  unsetenv("CALLIGO_CODEPAGE");
  client::Request longText;
  longText.text = std::u16string(300, u'字');
  client::Request surrogates;
  surrogates.text = u"𠀀a𪚥";
  surrogates.fontInfo.faceName = u"";
  const struct {
    const char* name;
    client::Request request;
  } cases[] = {
      {"defaults, 16-bit", client::Request{}},
      {"defaults, 8-bit", Narrow(client::Request{})},
      {"every field, 16-bit", Busy()},
      {"every field, 8-bit", Narrow(Busy())},
      {"300 characters, 16-bit", longText},
      {"300 characters, 8-bit", Narrow(longText)},
      {"surrogate pairs", surrogates},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> stream = client::EncodeRequest(c.request);
    RequestReader reader(stream);
    RequestRecords records;
    ASSERT_TRUE(ReadRequest(reader, records));
    EXPECT_EQ(reader.Position(), stream.size());
    ExpectSame(c.request, records);
  }
}

TEST(RoundTrip, StreamSizes) {
  client::Request empty;
  empty.charWidth = CharWidth::Narrow;
  empty.fontInfo.faceName.clear();
  EXPECT_EQ(client::EncodeRequest(empty).size(), 273u);

  client::Request stops = empty;
  stops.styleInfo.face.paint.stops.resize(2);
  stops.styleInfo.shadow.paint.stops.resize(1);
  EXPECT_EQ(client::EncodeRequest(stops).size(), 273u + 3 * 28);

  client::Request chars = empty;
  chars.text = u"abc";
  EXPECT_EQ(client::EncodeRequest(chars).size(), 273u + 3);
  chars.charWidth = CharWidth::Wide;  // each of the five strings gains the FF FE FF marker
  EXPECT_EQ(client::EncodeRequest(chars).size(), 273u + 5 * 3 + 3 * 2);
}

TEST(RoundTrip, StringForms) {
  unsetenv("CALLIGO_CODEPAGE");
  const struct {
    const char* name;
    std::u16string text;
    CharWidth width;
    LengthForm form;
    size_t prefixBytes;
  } cases[] = {
      {"8-bit empty", u"", CharWidth::Narrow, LengthForm::Shortest, 1},
      {"16-bit empty", u"", CharWidth::Wide, LengthForm::Shortest, 4},
      {"8-bit 254", std::u16string(254, u'x'), CharWidth::Narrow, LengthForm::Shortest, 1},
      {"8-bit 255", std::u16string(255, u'x'), CharWidth::Narrow, LengthForm::Shortest, 3},
      {"16-bit 255", std::u16string(255, u'y'), CharWidth::Wide, LengthForm::Shortest, 6},
      {"8-bit 0xFFFE", std::u16string(0xFFFE, u'z'), CharWidth::Narrow, LengthForm::Shortest, 7},
      {"16-bit 0xFFFE", std::u16string(0xFFFE, u'z'), CharWidth::Wide, LengthForm::Shortest, 6},
      {"8-bit 0xFFFF", std::u16string(0xFFFF, u'z'), CharWidth::Narrow, LengthForm::Shortest, 7},
      {"16-bit 70000", std::u16string(70000, u'w'), CharWidth::Wide, LengthForm::Shortest, 10},
      {"8-bit word forced", u"abc", CharWidth::Narrow, LengthForm::Word, 3},
      {"8-bit double word forced", u"abc", CharWidth::Narrow, LengthForm::DoubleWord, 7},
      {"8-bit quad word forced", u"abc", CharWidth::Narrow, LengthForm::QuadWord, 15},
      {"16-bit quad word forced", u"abc", CharWidth::Wide, LengthForm::QuadWord, 18},
      {"CP936 text", u"汉字 and ASCII", CharWidth::Narrow, LengthForm::Shortest, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client::StreamWriter writer;
    writer.WriteString(c.text, c.width, c.form);
    writer.WriteInt32(77);
    const std::vector<uint8_t>& bytes = writer.Bytes();
    const size_t charBytes =
        c.width == CharWidth::Wide ? 2 * c.text.size() : client::EncodeNarrow(c.text).size();
    EXPECT_EQ(bytes.size(), c.prefixBytes + charBytes + 4);

    RequestReader reader(bytes);
    std::u16string read;
    ASSERT_TRUE(reader.ReadString(read));
    EXPECT_EQ(read, c.text);
    int32_t tail = 0;
    ASSERT_TRUE(reader.ReadInt32(tail));
    EXPECT_EQ(tail, 77);
  }
}

TEST(RoundTrip, NarrowStringsFollowTheCodePageSetting) {
  const struct {
    const char* setting;
    std::u16string text;
    std::string bytes;
    std::u16string readBack;
  } cases[] = {
      {"CP936", u"你", "\xC4\xE3", u"你"},
      {"1252", u"é€", "\xE9\x80", u"é€"},
      {"CP1252", u"你a", "?a", u"?a"},  // not in the code page
      {"no such code page", u"你", "\xC4\xE3", u"你"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    setenv("CALLIGO_CODEPAGE", c.setting, 1);
    EXPECT_EQ(client::EncodeNarrow(c.text), c.bytes);
    client::StreamWriter writer;
    writer.WriteString(c.text, CharWidth::Narrow);
    RequestReader reader(writer.Bytes());
    std::u16string read;
    ASSERT_TRUE(reader.ReadString(read));
    EXPECT_EQ(read, c.readBack);
  }
  unsetenv("CALLIGO_CODEPAGE");
}

}  // namespace
}  // namespace calligo
