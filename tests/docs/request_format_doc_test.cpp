// docs/request-format.md is checked against the code: every worked stream
// byte for byte against the encoder, and every row of the length-prefix table
// against the encoder and the host's reader.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "client/stream_writer.h"
#include "request/request_reader.h"
#include "request_json.h"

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
  const std::regex line(R"(^([0-9A-F]{4})  ((?:[0-9A-F]{2} ?)+)\s*#.*$)");
  const std::regex end(R"(^([0-9A-F]{4})  \(end\)$)");
  size_t from = 0;
  int examples = 0;
  for (std::string json; !(json = Fenced(doc, "json request", from)).empty();) {
    SCOPED_TRACE(json);
    const std::string hex = Fenced(doc, "hex", from);
    ASSERT_FALSE(hex.empty()) << "a request without its stream";
    client::Request request;
    cli::ApplyRequestJson(json, request);
    const std::vector<uint8_t> stream = client::EncodeRequest(request);
    std::istringstream lines(hex);
    int checked = 0;
    bool sawEnd = false;
    for (std::string text; std::getline(lines, text);) {
      std::smatch m;
      if (std::regex_match(text, m, end)) {
        EXPECT_EQ(stream.size(), std::stoul(m[1].str(), nullptr, 16)) << "stream length";
        sawEnd = true;
      } else if (std::regex_match(text, m, line)) {
        SCOPED_TRACE(text);
        const size_t offset = std::stoul(m[1].str(), nullptr, 16);
        const std::vector<uint8_t> expected = ParseBytes(m[2].str());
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
  const std::regex row(R"(\| (8|16)-bit \| (\d+) \| `([0-9A-F ]+)` \|)");
  int rows = 0;
  for (std::sregex_iterator it(doc.begin(), doc.end(), row), none; it != none; ++it) {
    const bool wide = (*it)[1] == "16";
    const size_t n = std::stoul((*it)[2].str());
    const std::vector<uint8_t> prefix = ParseBytes((*it)[3].str());
    SCOPED_TRACE((*it)[0].str());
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

}  // namespace
}  // namespace calligo
