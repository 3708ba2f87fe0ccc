#include "request/record_readers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "request/request_records.h"
#include "request/stream_bytes.h"

namespace calligo {
namespace {

using testing::ByteString;
using testing::operator+;
using testing::F32;
using testing::Hex;
using testing::I32;

void ExpectPaint(const PaintInfo& p, int32_t enabled, uint32_t color, int32_t width) {
  EXPECT_EQ(p.enabled, enabled);
  EXPECT_EQ(p.color, color);
  EXPECT_EQ(p.gradientMode, 0);
  EXPECT_EQ(p.gradientType, 0);
  EXPECT_EQ(p.width, width);
  EXPECT_TRUE(p.stops.empty());
}

TEST(Records, InitialValues) {
  const FontInfo font;
  EXPECT_EQ(font.faceName, u"黑体");
  EXPECT_EQ(font.size, 100);
  EXPECT_EQ(font.italic, 0);
  EXPECT_EQ(font.bold, 0);

  const LayoutInfo l;
  EXPECT_EQ(l.charsPerLine, 0);
  EXPECT_EQ(l.fitMode, 0);
  EXPECT_EQ(l.stretchMode, 0);
  EXPECT_EQ(l.wholeText, 0);
  EXPECT_EQ(l.charSpacing, 0);
  EXPECT_EQ(l.lineSpacing, 0);
  EXPECT_EQ(l.alignment, 0);
  EXPECT_EQ(l.leftToRight, 1);
  EXPECT_EQ(l.vertical, 0);
  EXPECT_EQ(l.limitScale, 0);
  EXPECT_EQ(l.maxScaleX, 1.0f);
  EXPECT_EQ(l.maxScaleY, 1.0f);
  EXPECT_EQ(l.finalBlur.radius, 0.0f);
  EXPECT_EQ(l.finalBlur.effect.Radius(), 0.0f);
  EXPECT_TRUE(l.finalBlur.effect.ExpandEdge());
  EXPECT_EQ(l.margin, 25.0f);
  EXPECT_EQ(l.scaleX, 0.0f);
  EXPECT_EQ(l.scaleY, 0.0f);
  EXPECT_EQ(l.boxWidth, 0.0f);
  EXPECT_EQ(l.boxHeight, 0.0f);

  const StyleInfo s;
  {
    SCOPED_TRACE("background");
    ExpectPaint(s.background.paint, 0, 0xFF000000, 0);
    EXPECT_EQ(s.background.reserved, 0);
    EXPECT_EQ(s.background.angle, 0);
    EXPECT_TRUE(s.background.path.IsEmpty());
    EXPECT_EQ(s.background.path.GetFillMode(), platform::FillMode::Alternate);
  }
  {
    SCOPED_TRACE("face");
    ExpectPaint(s.face.paint, 1, 0xFFFFFFFF, 0);
    EXPECT_TRUE(s.face.label.empty());
    EXPECT_EQ(s.face.hollow, 0);
    EXPECT_EQ(s.face.reserved1, 1);
    EXPECT_EQ(s.face.repeat, 1);
    EXPECT_EQ(s.face.angle, 0);
    EXPECT_EQ(s.face.reserved2, 0);
  }
  for (const PaintInfo* p : {&s.stroke.paint, &s.outerStroke.paint, &s.shadow.paint}) {
    ExpectPaint(*p, 0, 0xFF000000, 20);
  }
  EXPECT_EQ(s.shadow.angle, 0);
  for (const BlurInfo* b : {&s.outerStroke.blur, &s.shadow.blur}) {
    EXPECT_EQ(b->radius, 1.0f);
    EXPECT_EQ(b->effect.Radius(), 1.0f);
    EXPECT_TRUE(b->effect.ExpandEdge());
  }

  const ColorStop stop;
  EXPECT_EQ(stop.position, 0.0f);
  EXPECT_EQ(stop.color, 0u);
  EXPECT_EQ(stop.reserved1, 0u);
  EXPECT_EQ(stop.reserved2, 0xFFFFFFFFu);
  EXPECT_EQ(stop.reserved3, 0.5f);
  EXPECT_EQ(stop.reserved4, 0u);
  EXPECT_EQ(stop.reserved5, 0u);
}

TEST(Records, FontInfoOrder) {
  const ByteString bytes = Hex("02 41 42") + I32(36) + I32(1) + I32(-7);
  RequestReader reader(bytes);
  FontInfo f;
  ASSERT_TRUE(ReadFontInfo(reader, f));
  EXPECT_EQ(f.faceName, u"AB");
  EXPECT_EQ(f.size, 36);
  EXPECT_EQ(f.italic, 1);
  EXPECT_EQ(f.bold, -7);
  EXPECT_EQ(reader.Position(), bytes.size());
}

// Slot k (1..20) holds k: as an integer in integer slots, as a float in float
// slots, so each field shows which slot it came from.
TEST(Records, LayoutInfoSlotOrder) {
  ByteString bytes;
  for (int k = 1; k <= 10; ++k) bytes = bytes + I32(k);
  for (int k = 11; k <= 17; ++k) bytes = bytes + F32(static_cast<float>(k));
  bytes = bytes + I32(18) + F32(19) + F32(20);
  ASSERT_EQ(bytes.size(), 80u);

  RequestReader reader(bytes);
  LayoutInfo l;
  ASSERT_TRUE(ReadLayoutInfo(reader, l));
  EXPECT_EQ(reader.Position(), 80u);
  const int32_t ints[] = {l.charSpacing, l.lineSpacing, l.alignment,   l.leftToRight,
                          l.vertical,    l.charsPerLine, l.fitMode,    l.stretchMode,
                          l.wholeText,   l.limitScale};
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(ints[k - 1], k) << "slot " << k;
  const float floats[] = {l.maxScaleX, l.maxScaleY, l.scaleX, l.scaleY, l.boxWidth, l.boxHeight};
  for (int k = 11; k <= 16; ++k) EXPECT_EQ(floats[k - 11], k) << "slot " << k;
  EXPECT_EQ(l.finalBlur.radius, 17.0f);
  EXPECT_EQ(l.finalBlur.effect.Radius(), 17.0f);
  EXPECT_EQ(l.margin, 20.0f);
}

TEST(Records, LayoutInfoOfZeroSlots) {
  const ByteString bytes(80, 0);
  RequestReader reader(bytes);
  LayoutInfo l;
  ASSERT_TRUE(ReadLayoutInfo(reader, l));
  EXPECT_EQ(l.charsPerLine, 0);
  EXPECT_EQ(l.fitMode, 0);
  EXPECT_EQ(l.alignment, 0);
  EXPECT_EQ(l.vertical, 0);
  EXPECT_EQ(l.leftToRight, 0);
  EXPECT_EQ(l.margin, 0.0f);
  EXPECT_EQ(l.maxScaleX, 0.0f);
  EXPECT_EQ(l.finalBlur.radius, 0.0f);
  EXPECT_EQ(l.finalBlur.effect.Radius(), 0.0f);

  // The margin slot is a float slot: the integer 25 there is a denormal.
  ByteString asInt(76, 0);
  asInt = asInt + I32(25);
  RequestReader intReader(asInt);
  ASSERT_TRUE(ReadLayoutInfo(intReader, l));
  EXPECT_EQ(l.margin, std::bit_cast<float>(25));
  EXPECT_EQ(std::trunc(l.margin), 0.0f);
}

TEST(Records, BlurInfoIgnoresItsLastTwoSlots) {
  struct Case {
    float radius;
    int32_t expandEdge;
    float paramRadius;
  } cases[] = {{3.5f, 0, 99.0f}, {0.0f, 1, 7.0f}, {12.0f, -1, -1.0f}, {1.0f, 0, NAN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    const ByteString bytes = F32(c.radius) + I32(c.expandEdge) + F32(c.paramRadius);
    RequestReader reader(bytes);
    BlurInfo blur{5.0f};
    ASSERT_TRUE(ReadBlurInfo(reader, blur));
    EXPECT_EQ(reader.Position(), 12u);
    EXPECT_EQ(blur.radius, c.radius);
    EXPECT_EQ(blur.effect.Radius(), c.radius);
    EXPECT_TRUE(blur.effect.ExpandEdge());
  }
}

ByteString Stop(float position, uint32_t color) {
  return F32(position) + I32(static_cast<int32_t>(color)) + I32(1) + I32(2) + F32(0.25f) +
         I32(4) + I32(5);
}

TEST(Records, PaintInfoStops) {
  const ByteString head = I32(1) + I32(static_cast<int32_t>(0x80FF0000u)) + I32(2) + I32(3) +
                          I32(40);
  struct Case {
    const char* name;
    ByteString bytes;
    bool ok;
    size_t consumed;
    size_t stops;
  } cases[] = {
      {"count -1", head + I32(-1) + Stop(0.5f, 1), true, 24, 0},
      {"count 0", head + I32(0), true, 24, 0},
      {"count 2", head + I32(2) + Stop(0.0f, 0xFF00FF00u) + Stop(1.0f, 0xFF0000FFu), true, 80, 2},
      {"count 3, data for 2", head + I32(3) + Stop(0.0f, 0xFF00FF00u) + Stop(1.0f, 0xFF0000FFu),
       false, 0, 2},
      {"count INT32_MAX, no data", head + I32(INT32_MAX), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestReader reader(c.bytes);
    PaintInfo p;
    ASSERT_EQ(ReadPaintInfo(reader, p), c.ok);
    if (c.ok) {
      EXPECT_EQ(reader.Position(), c.consumed);
    }
    ASSERT_EQ(p.stops.size(), c.stops);
    EXPECT_EQ(p.enabled, 1);
    EXPECT_EQ(p.color, 0x80FF0000u);
    EXPECT_EQ(p.gradientMode, 2);
    EXPECT_EQ(p.gradientType, 3);
    EXPECT_EQ(p.width, 40);
    if (c.stops == 2) {
      EXPECT_EQ(p.stops[0].color, 0xFF00FF00u);
      EXPECT_EQ(p.stops[1].color, 0xFF0000FFu);
      EXPECT_EQ(p.stops[1].position, 1.0f);
      EXPECT_EQ(p.stops[1].reserved2, 2u);
      EXPECT_EQ(p.stops[1].reserved3, 0.25f);
      EXPECT_EQ(p.stops[1].reserved5, 5u);
    }
  }
}

ByteString Paint(int32_t tag) {
  return I32(tag) + I32(tag + 1) + I32(tag + 2) + I32(tag + 3) + I32(tag + 4) + I32(0);
}

TEST(Records, StyleInfoOrderAnd177Bytes) {
  const ByteString bytes = Paint(100) + I32(105) + I32(106) +              // background
                           Paint(200) + Hex("00") + I32(1) + I32(207) +    // face ...
                           I32(208) + I32(209) + I32(210) +                //
                           Paint(300) +                                    // stroke
                           Paint(400) + F32(4.0f) + I32(0) + F32(9.0f) +   // outer stroke
                           Paint(500) + I32(505) + F32(6.0f) + I32(0) + F32(9.0f);  // shadow
  ASSERT_EQ(bytes.size(), 177u);
  RequestReader reader(bytes);
  StyleInfo s;
  ASSERT_TRUE(ReadStyleInfo(reader, s));
  EXPECT_EQ(reader.Position(), 177u);

  const std::pair<const PaintInfo*, int32_t> heads[] = {{&s.background.paint, 100},
                                                        {&s.face.paint, 200},
                                                        {&s.stroke.paint, 300},
                                                        {&s.outerStroke.paint, 400},
                                                        {&s.shadow.paint, 500}};
  for (const auto& [p, tag] : heads) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(p->enabled, tag);
    EXPECT_EQ(p->color, static_cast<uint32_t>(tag + 1));
    EXPECT_EQ(p->gradientMode, tag + 2);
    EXPECT_EQ(p->gradientType, tag + 3);
    EXPECT_EQ(p->width, tag + 4);
  }
  EXPECT_EQ(s.background.reserved, 105);
  EXPECT_EQ(s.background.angle, 106);
  EXPECT_TRUE(s.face.label.empty());
  EXPECT_EQ(s.face.hollow, 1);
  EXPECT_EQ(s.face.reserved1, 207);
  EXPECT_EQ(s.face.repeat, 208);
  EXPECT_EQ(s.face.angle, 209);
  EXPECT_EQ(s.face.reserved2, 210);
  EXPECT_EQ(s.outerStroke.blur.radius, 4.0f);
  EXPECT_EQ(s.shadow.angle, 505);
  EXPECT_EQ(s.shadow.blur.radius, 6.0f);
  EXPECT_TRUE(s.shadow.blur.effect.ExpandEdge());

  // Every prefix of the record is a short stream.
  for (size_t n = 0; n < bytes.size(); ++n) {
    RequestReader cut(std::span<const uint8_t>(bytes).first(n));
    StyleInfo partial;
    EXPECT_FALSE(ReadStyleInfo(cut, partial)) << n << " bytes";
  }
}

TEST(Records, WholeRequestOf273Bytes) {
  const ByteString style = Paint(0) + I32(0) + I32(0) + Paint(0) + Hex("00") + I32(0) + I32(1) +
                           I32(1) + I32(0) + I32(0) + Paint(0) + Paint(0) + F32(1) + I32(1) +
                           F32(1) + Paint(0) + I32(0) + F32(1) + I32(1) + F32(1);
  const ByteString bytes = Hex("00") + Hex("00") + I32(100) + I32(0) + I32(0) + style +
                           ByteString(80, 0) + Hex("00 00") + Hex("DE AD");  // trailing bytes
  ASSERT_EQ(bytes.size(), 275u);
  RequestReader reader(bytes);
  RequestRecords records;
  ASSERT_TRUE(ReadRequest(reader, records));
  EXPECT_EQ(reader.Position(), 273u);
  EXPECT_TRUE(records.fontInfo.faceName.empty());

  for (size_t n : {size_t{0}, size_t{1}, size_t{14}, size_t{191}, size_t{271}, size_t{272}}) {
    RequestReader cut(std::span<const uint8_t>(bytes).first(n));
    RequestRecords partial;
    EXPECT_FALSE(ReadRequest(cut, partial)) << n << " bytes";
  }
}

}  // namespace
}  // namespace calligo
