// docs/request-format.md is checked against the code: every worked stream
// byte for byte against the encoder, and every row of the length-prefix table
// against the encoder and the host's reader.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "client/stream_writer.h"
#include "request/request_reader.h"
#include "calligo/defaults.h"
#include "calligo/request_json.h"

namespace calligo {
namespace {

std::string Document() {
  std::ifstream in(std::string(CALLIGO_TEST_DATA) + "/../docs/request-format.md");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> ParseBytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  std::istringstream words(hex);
  std::string word;
  while (words >> word) bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  return bytes;
}

bool IsHexDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// A line of a worked stream: "OOOO  HH HH ... # what", or "OOOO  (end)" for
// the stream's length. Plain parsing rather than <regex>, which some compiler
// versions warn about under the sanitizers.
struct DumpLine {
  size_t offset = 0;
  bool end = false;
  std::vector<uint8_t> bytes;
};
std::optional<DumpLine> ParseDumpLine(const std::string& text) {
  if (text.size() < 7 || !IsHexDigits(std::string_view(text).substr(0, 4)) || text.compare(4, 2, "  ") != 0) {
    return std::nullopt;
  }
  DumpLine line;
  line.offset = std::stoul(text.substr(0, 4), nullptr, 16);
  const std::string rest = text.substr(6);
  if (rest == "(end)") {
    line.end = true;
    return line;
  }
  const size_t hash = rest.find('#');
  if (hash == std::string::npos) return std::nullopt;
  std::istringstream words(rest.substr(0, hash));
  for (std::string word; words >> word;) {
    if (word.size() != 2 || !IsHexDigits(word)) return std::nullopt;
    line.bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  }
  if (line.bytes.empty()) return std::nullopt;
  return line;
}

// The text of the fenced block opening with "```<info>\n" at or after `from`.
std::string Fenced(const std::string& doc, const std::string& info, size_t& from) {
  const std::string open = "```" + info + "\n";
  const size_t start = doc.find(open, from);
  if (start == std::string::npos) return {};
  const size_t body = start + open.size();
  const size_t end = doc.find("```", body);
  from = end + 3;
  return doc.substr(body, end - body);
}

TEST(RequestFormatDoc, WorkedStreamsMatchTheEncoder) {
  const std::string doc = Document();
  ASSERT_FALSE(doc.empty());
  size_t from = 0;
  int examples = 0;
  for (std::string json; !(json = Fenced(doc, "json request", from)).empty();) {
    SCOPED_TRACE(json);
    const std::string hex = Fenced(doc, "hex", from);
    ASSERT_FALSE(hex.empty()) << "a request without its stream";
    client::Request request = DefaultRequest();  // where `calligo encode` starts
    ApplyRequestJson(json, request);
    const std::vector<uint8_t> stream = client::EncodeRequest(request);
    std::istringstream lines(hex);
    int checked = 0;
    bool sawEnd = false;
    for (std::string text; std::getline(lines, text);) {
      const std::optional<DumpLine> dump = ParseDumpLine(text);
      if (dump && dump->end) {
        EXPECT_EQ(stream.size(), dump->offset) << "stream length";
        sawEnd = true;
      } else if (dump) {
        SCOPED_TRACE(text);
        const size_t offset = dump->offset;
        const std::vector<uint8_t>& expected = dump->bytes;
        ASSERT_LE(offset + expected.size(), stream.size());
        EXPECT_EQ(std::vector<uint8_t>(stream.begin() + offset, stream.begin() + offset + expected.size()), expected);
        ++checked;
      } else {
        EXPECT_EQ(text, "....") << "a line that is neither bytes nor a gap";
      }
    }
    EXPECT_TRUE(sawEnd);
    EXPECT_GT(checked, 20);
    ++examples;
  }
  EXPECT_EQ(examples, 2);
}

TEST(RequestFormatDoc, LengthPrefixTableMatchesWriterAndReader) {
  const std::string doc = Document();
  int rows = 0;
  // Rows of the form "| 8-bit | N | `HH HH ...` |" (or 16-bit).
  std::istringstream lines(doc);
  for (std::string text; std::getline(lines, text);) {
    const bool wide = text.starts_with("| 16-bit | ");
    if (!wide && !text.starts_with("| 8-bit | ")) continue;
    const size_t number = text.find(" | ") + 3;
    const size_t tick = text.find(" | `", number);
    const size_t tickEnd = tick == std::string::npos ? std::string::npos : text.find("` |", tick + 4);
    if (tickEnd == std::string::npos) continue;
    const std::string count = text.substr(number, tick - number);
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) continue;
    const size_t n = std::stoul(count);
    const std::vector<uint8_t> prefix = ParseBytes(text.substr(tick + 4, tickEnd - tick - 4));
    SCOPED_TRACE(text);
    client::StreamWriter writer;
    if (wide) {
      writer.WriteWideUnits(std::u16string(n, u'a'));
    } else {
      writer.WriteNarrowBytes(std::string(n, 'a'));
    }
    const std::vector<uint8_t>& bytes = writer.Bytes();
    ASSERT_EQ(bytes.size(), prefix.size() + (wide ? 2 * n : n));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + prefix.size()), prefix);
    RequestReader reader(bytes);
    std::u16string read;
    ASSERT_TRUE(reader.ReadString(read));
    EXPECT_EQ(read.size(), n);
    EXPECT_EQ(reader.Remaining(), 0u);
    ++rows;
  }
  EXPECT_EQ(rows, 15);
}


// The trailer's worked example against the writer: wrap at opportunities,
// Japanese, "-liga,ss01".
TEST(RequestFormatDoc, TrailerExampleMatchesTheWriter) {
  const std::string doc = Document();
  size_t from = 0;
  const std::string hex = Fenced(doc, "hex trailer", from);
  ASSERT_FALSE(hex.empty());
  client::StreamWriter writer;
  writer.WriteTrailer({records::kWrapAtOpportunities, "ja", "-liga,ss01"});
  const std::vector<uint8_t>& trailer = writer.Bytes();
  std::istringstream lines(hex);
  size_t covered = 0;
  bool sawEnd = false;
  for (std::string text; std::getline(lines, text);) {
    SCOPED_TRACE(text);
    const std::optional<DumpLine> dump = ParseDumpLine(text);
    ASSERT_TRUE(dump);
    if (dump->end) {
      EXPECT_EQ(dump->offset, trailer.size());
      sawEnd = true;
      continue;
    }
    ASSERT_EQ(dump->offset, covered);
    ASSERT_LE(covered + dump->bytes.size(), trailer.size());
    EXPECT_EQ(std::vector<uint8_t>(trailer.begin() + covered,
                                   trailer.begin() + covered + dump->bytes.size()),
              dump->bytes);
    covered += dump->bytes.size();
  }
  EXPECT_TRUE(sawEnd);
  EXPECT_EQ(covered, trailer.size());
}

}  // namespace
}  // namespace calligo
