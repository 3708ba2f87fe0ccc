// The request trailer: what the writer puts behind the suffix comes back out
// of the reader, a request without extensions is the record format byte for
// byte, and hostile trailers cost at most themselves, never the request.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "calligo/request_trailer.h"
#include "client/stream_writer.h"
#include "request/request_reader.h"
#include "request/request_records.h"
#include "request/request_trailer.h"

namespace calligo {
namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutMember(Bytes& b, const char* tag, const Bytes& payload, uint32_t declared) {
  b.insert(b.end(), tag, tag + 4);
  Put32(b, declared);
  b.insert(b.end(), payload.begin(), payload.end());
}
void PutMember(Bytes& b, const char* tag, const Bytes& payload) {
  PutMember(b, tag, payload, static_cast<uint32_t>(payload.size()));
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Word(uint32_t v) {
  Bytes b;
  Put32(b, v);
  return b;
}

// A trailer: magic, version, the members' length (as given or true), members.
Bytes Trailer(const Bytes& members, uint32_t version = trailer::kVersion,
              int64_t declaredLength = -1) {
  Bytes b(trailer::kMagic, trailer::kMagic + 4);
  Put32(b, version);
  Put32(b, declaredLength < 0 ? static_cast<uint32_t>(members.size())
                              : static_cast<uint32_t>(declaredLength));
  b.insert(b.end(), members.begin(), members.end());
  return b;
}

client::Request SomeRequest() {
  client::Request r;
  r.text = u"Hello";
  r.suffix = u"!";
  r.layoutInfo.charSpacing = 3;
  return r;
}

bool Read(const Bytes& stream, RequestRecords& out) {
  RequestReader reader(stream);
  return ReadRequest(reader, out);
}

TEST(RequestTrailer, WrittenExtensionsReadBack) {
  const records::RequestExtensions cases[] = {
      {records::kWrapAtOpportunities, "", ""},
      {records::kWrapAtCells, "ja", ""},
      {records::kWrapAtCells, "", "ss01,-liga,tnum"},
      {records::kWrapAtOpportunities, "zh-Hant-TW", "-kern"},
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(e.language + "|" + e.features);
    client::Request r = SomeRequest();
    r.extensions = e;
    RequestRecords back;
    ASSERT_TRUE(Read(client::EncodeRequest(r), back));
    EXPECT_EQ(back.extensions, e);
    EXPECT_EQ(back.text, u"Hello");
    EXPECT_EQ(back.suffix, u"!");
    EXPECT_EQ(back.layoutInfo.charSpacing, 3);
  }
}

// Without extensions nothing is written behind the suffix.
TEST(RequestTrailer, NoExtensionsNoTrailer) {
  client::StreamWriter w;
  const client::Request r = SomeRequest();
  w.WriteString(r.text, r.charWidth);
  w.WriteFontInfo(r.fontInfo, r.charWidth);
  w.WriteStyleInfo(r.styleInfo, r.charWidth);
  w.WriteLayoutInfo(r.layoutInfo);
  w.WriteString(r.prefix, r.charWidth);
  w.WriteString(r.suffix, r.charWidth);
  EXPECT_EQ(client::EncodeRequest(r), w.Bytes());
}

// Hostile trailers behind a good request: the request reads whole every time,
// and the extensions are what survives the rules (bad members skipped one by
// one, a broken structure or an unknown version ignored whole).
TEST(RequestTrailer, HostileTrailersNeverTouchTheRequest) {
  const Bytes lang = [] {
    Bytes m;
    PutMember(m, "LANG", Text("ja"));
    return m;
  }();
  struct Case {
    const char* name;
    Bytes behind;
    records::RequestExtensions want;
  };
  const records::RequestExtensions none;
  const records::RequestExtensions ja{records::kWrapAtCells, "ja", ""};
  std::vector<Case> cases = {
      {"nothing behind the suffix", {}, none},
      {"other bytes", Text("not a trailer at all"), none},
      {"magic alone", Text("CLGX"), none},
      {"header cut short", [] {
         Bytes b = Trailer({});
         b.resize(10);
         return b;
       }(), none},
      {"empty trailer", Trailer({}), none},
      {"one member", Trailer(lang), ja},
      {"unknown version", Trailer(lang, 2), none},
      {"version 0", Trailer(lang, 0), none},
      {"length past the end", Trailer(lang, 1, lang.size() + 1), none},
      {"length 0xFFFFFFFF", Trailer(lang, 1, 0xFFFFFFFFu), none},
      {"bytes after the trailer", [&] {
         Bytes b = Trailer(lang);
         b.push_back(0xEE);
         return b;
       }(), ja},
  };
  auto add = [&](const char* name, const Bytes& members, records::RequestExtensions want) {
    cases.push_back({name, Trailer(members), std::move(want)});
  };
  {
    Bytes m;
    PutMember(m, "ZZZZ", Text("whatever"));
    m.insert(m.end(), lang.begin(), lang.end());
    add("unknown member skipped", m, ja);
  }
  {
    Bytes m = lang;
    PutMember(m, "FEAT", Text("x"), 0xFFFFFFF0u);
    add("member length past the end", m, none);
  }
  {
    Bytes m = lang;
    m.insert(m.end(), {'W', 'R', 'A'});
    add("member header cut short", m, none);
  }
  {
    Bytes m;
    PutMember(m, "LANG", Bytes{0xC3, 0x28});  // not UTF-8, not ASCII
    PutMember(m, "FEAT", Bytes{'s', 's', '0', '1', 0xFF});
    PutMember(m, "WRAP", Word(7));
    PutMember(m, "WRAP", Bytes{1, 0});
    add("invalid values skipped one by one", m, none);
  }
  {
    Bytes m;
    PutMember(m, "LANG", Text("1ab"));
    PutMember(m, "LANG", Text(std::string(36, 'a')));
    PutMember(m, "LANG", Text(""));
    PutMember(m, "FEAT", Text(std::string(1025, 'a')));
    PutMember(m, "FEAT", Text("liga\n"));
    add("tags and lists outside their limits", m, none);
  }
  {
    Bytes m;
    PutMember(m, "LANG", Text("ja"));
    PutMember(m, "LANG", Text("ko"));
    PutMember(m, "WRAP", Word(1));
    PutMember(m, "FEAT", Text("-liga"));
    add("later member wins", m, {records::kWrapAtOpportunities, "ko", "-liga"});
  }
  {
    Bytes m;
    for (int i = 0; i < 100000; ++i) PutMember(m, "ZZZZ", {});
    m.insert(m.end(), lang.begin(), lang.end());
    add("a hundred thousand empty members", m, ja);
  }

  const Bytes request = client::EncodeRequest(SomeRequest());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes stream = request;
    stream.insert(stream.end(), c.behind.begin(), c.behind.end());
    RequestRecords back;
    ASSERT_TRUE(Read(stream, back));
    EXPECT_EQ(back.text, u"Hello");
    EXPECT_EQ(back.suffix, u"!");
    EXPECT_EQ(back.layoutInfo.charSpacing, 3);
    EXPECT_EQ(back.extensions, c.want);
  }
}

// A trailer inside a request cut short is still a request cut short.
TEST(RequestTrailer, TruncatedRequestStaysRefused) {
  client::Request r = SomeRequest();
  r.extensions.language = "ja";
  const Bytes whole = client::EncodeRequest(r);
  const Bytes plain = client::EncodeRequest(SomeRequest());
  for (size_t n = 0; n < plain.size(); ++n) {
    RequestRecords back;
    EXPECT_FALSE(Read(Bytes(whole.begin(), whole.begin() + n), back)) << n;
  }
  // Cut inside the trailer: the request reads, the trailer is ignored.
  for (size_t n = plain.size(); n < whole.size(); ++n) {
    RequestRecords back;
    ASSERT_TRUE(Read(Bytes(whole.begin(), whole.begin() + n), back)) << n;
    EXPECT_EQ(back.extensions, records::RequestExtensions{}) << n;
  }
}

}  // namespace
}  // namespace calligo
