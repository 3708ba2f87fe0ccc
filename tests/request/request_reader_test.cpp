#include "request/request_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "request/stream_bytes.h"

namespace calligo {
namespace {

using testing::ByteString;
using testing::operator+;
using testing::Hex;
using testing::Repeat;

std::u16string Units(char16_t c, size_t n) { return std::u16string(n, c); }

struct StringCase {
  const char* name;
  ByteString bytes;
  bool ok;
  std::u16string expected;
  size_t consumed;  // bytes used on success
};

TEST(RequestReader, StringPrefixForms) {
  const StringCase cases[] = {
      {"empty 8-bit", Hex("00"), true, u"", 1},
      {"empty 16-bit", Hex("FF FE FF 00"), true, u"", 4},
      {"254 chars, one byte", Hex("FE") + Repeat('a', 254), true, Units(u'a', 254), 255},
      {"255 chars, word", Hex("FF FF 00") + Repeat('a', 255), true, Units(u'a', 255), 258},
      {"three 16-bit chars", Hex("FF FE FF 03 41 00 42 00 43 00"), true, u"ABC", 10},
      {"256 16-bit chars, word", Hex("FF FE FF FF 00 01") + Repeat('b', 512), true,
       Units(u'\x6262', 256), 518},
      {"8-bit, double word", Hex("FF FF FF 03 00 00 00 61 62 63"), true, u"abc", 10},
      {"8-bit, quad word", Hex("FF FF FF FF FF FF FF 03 00 00 00 00 00 00 00 61 62 63"), true,
       u"abc", 18},
      {"16-bit, double word", Hex("FF FE FF FF FF FF 02 00 00 00 31 00 32 00"), true, u"12", 14},
      {"8-bit 0xFFFE chars take the double word", Hex("FF FF FF FE FF 00 00") + Repeat('c', 0xFFFE),
       true, Units(u'c', 0xFFFE), 7 + 0xFFFE},
      {"16-bit 0xFFFE chars fit the word", Hex("FF FE FF FF FE FF") + Repeat(0, 2 * 0xFFFE), true,
       Units(u'\0', 0xFFFE), 6 + 2 * 0xFFFE},
      {"zero characters are kept", Hex("03 00 41 00"), true, std::u16string(u"\0A\0", 3), 4},
      {"excess is left for later", Hex("02 61 62 63 64"), true, u"ab", 3},
      {"CP936 pair", Hex("02 C4 E3"), true, u"你", 3},
      {"CP936 invalid trail byte", Hex("02 81 20"), true, u"\xFFFD ", 3},
      {"CP936 cut-off lead byte", Hex("01 81"), true, u"\xFFFD", 2},
      {"no data", Hex(""), false, u"", 0},
      {"ends in the characters", Hex("03 61 62"), false, u"", 0},
      {"ends in 16-bit characters", Hex("FF FE FF 02 41 00 42"), false, u"", 0},
      {"marker only", Hex("FF FE FF"), false, u"", 0},
      {"ends in the word", Hex("FF FE"), false, u"", 0},
      {"ends in the double word", Hex("FF FF FF 01 00"), false, u"", 0},
      {"huge double word", Hex("FF FF FF FE FF FF FF 61"), false, u"", 0},
      {"huge quad word", Hex("FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 61"), false, u"", 0},
      {"2^32 characters", Hex("FF FF FF FF FF FF FF 00 00 00 00 01 00 00 00 61"), false, u"", 0},
      {"16-bit huge", Hex("FF FE FF FF FF FF FF FF FF 7F 41 00"), false, u"", 0},
  };
  setenv("CALLIGO_CODEPAGE", "CP936", 1);
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.name);
    RequestReader reader(c.bytes);
    std::u16string value = u"unchanged";
    ASSERT_EQ(reader.ReadString(value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.expected);
      EXPECT_EQ(reader.Position(), c.consumed);
    } else {
      EXPECT_EQ(value, u"unchanged");
      EXPECT_EQ(reader.Position(), 0u);  // a failed read does not move on
    }
  }
}

TEST(RequestReader, SlotsCopyBitsUnchanged) {
  const ByteString bits = Hex("00 00 C8 41");
  {
    RequestReader reader(bits);
    float f = 0;
    ASSERT_TRUE(reader.ReadFloat32(f));
    EXPECT_EQ(f, 25.0f);
  }
  {
    RequestReader reader(bits);
    int32_t i = 0;
    ASSERT_TRUE(reader.ReadInt32(i));
    EXPECT_EQ(i, 1103626240);
  }
  // A slot cut short fails and leaves the position alone; the rest reads on.
  const ByteString shortSlot = Hex("01 02 03 04 05 06 07");
  RequestReader reader(shortSlot);
  int32_t i = 0;
  ASSERT_TRUE(reader.ReadInt32(i));
  EXPECT_EQ(i, 0x04030201);
  float f = 0;
  EXPECT_FALSE(reader.ReadFloat32(f));
  EXPECT_FALSE(reader.ReadInt32(i));
  EXPECT_EQ(reader.Position(), 4u);
  EXPECT_EQ(reader.Remaining(), 3u);
}

TEST(RequestReader, CodePageSetting) {
  struct Case {
    const char* setting;  // nullptr: unset
    ByteString bytes;
    std::u16string expected;
  } cases[] = {
      {nullptr, Hex("02 C4 E3"), u"你"},
      {"", Hex("02 C4 E3"), u"你"},
      {"CP1252", Hex("02 80 E9"), u"€é"},
      {"1252", Hex("02 80 E9"), u"€é"},
      {"UTF-8", Hex("03 E4 BD A0"), u"你"},
      {"UTF-8", Hex("02 E4 BD"), u"\xFFFD\xFFFD"},
      {"no such code page", Hex("02 C4 E3"), u"你"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    if (c.setting) {
      setenv("CALLIGO_CODEPAGE", c.setting, 1);
    } else {
      unsetenv("CALLIGO_CODEPAGE");
    }
    RequestReader reader(c.bytes);
    std::u16string value;
    ASSERT_TRUE(reader.ReadString(value));
    EXPECT_EQ(value, c.expected);
  }
  unsetenv("CALLIGO_CODEPAGE");
}

}  // namespace
}  // namespace calligo
