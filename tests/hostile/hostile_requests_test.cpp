// Requests built to hurt, through the real host on real shared memory. Every
// run must end on its own, without a signal or a sanitizer report, inside a
// memory ceiling, and leave either the block as it was or a well-formed reply
// that fits it with nothing behind the reply disturbed.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>

#include "client/reply.h"
#include "client/shared_block.h"
#include "client/stream_writer.h"
#include "host/request_run.h"
#include "hostile/host_launch.h"
#include "support/blocks.h"
#include "support/pinned_fonts.h"

namespace calligo::hostile {
namespace {

using client::ColorStop;
using client::Image;
using client::PaintInfo;
using client::Request;
using client::SharedBlock;
using client::StreamWriter;
using testing::BlockFor;

constexpr uint32_t kUntouched = 0xC0FFEE00;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Bytes of a block that are filled with a pattern and compared afterwards.
// Larger blocks stay sparse beyond it, so a request may ask for a block of
// gigabytes without the test touching them.
constexpr size_t kCheckedBytes = size_t{16} << 20;

enum class Expect { Either, Reply, NoReply };

// Every layer on, a box to fit into and a colour stop, so that each slot
// below reaches code that uses it.
Request Rich() {
  Request r;
  r.text = u"Ag字";
  r.fontInfo = {u"Liberation Sans", 20, 0, 0};
  auto& s = r.styleInfo;
  s.background.paint = {1, 0xFFEEEEEE, 0, 0, 0, {}};
  s.face.paint.stops = {ColorStop{0.5f, 0xFF112233}};
  s.stroke.paint = {1, 0xFF0000FF, 0, 0, 30, {}};
  s.outerStroke.paint = {1, 0x80FF0000, 0, 0, 40, {}};
  s.outerStroke.blur.radius = 2;
  s.shadow.paint = {1, 0x80000000, 0, 0, 25, {}};
  s.shadow.angle = 45;
  s.shadow.blur.radius = 2;
  auto& l = r.layoutInfo;
  l.margin = 4;
  l.boxWidth = 20;
  l.boxHeight = 8;
  l.limitScale = 1;
  l.maxScaleX = 2;
  l.maxScaleY = 2;
  l.finalBlur.radius = 1;
  return r;
}

std::vector<uint8_t> Encode(const std::function<void(Request&)>& change) {
  Request r = Rich();
  change(r);
  return client::EncodeRequest(r);
}

// The Rich request's stream with its text replaced by raw prefix bytes.
std::vector<uint8_t> WithTextPrefix(std::vector<uint8_t> prefix) {
  const Request r = Rich();
  StreamWriter w;
  w.WriteFontInfo(r.fontInfo, r.charWidth);
  w.WriteStyleInfo(r.styleInfo, r.charWidth);
  w.WriteLayoutInfo(r.layoutInfo);
  w.WriteString(r.prefix, r.charWidth);
  w.WriteString(r.suffix, r.charWidth);
  const std::vector<uint8_t>& rest = w.Bytes();
  prefix.insert(prefix.end(), rest.begin(), rest.end());
  return prefix;
}

// Text and font, then a background whose stop count promises far more stops
// than the two that follow before the stream ends.
std::vector<uint8_t> ShortStopList() {
  const Request r = Rich();
  StreamWriter w;
  w.WriteString(r.text, r.charWidth);
  w.WriteFontInfo(r.fontInfo, r.charWidth);
  for (int32_t v : {1, int32_t(0xFF000000u), 1, 1, 0, INT32_MAX}) w.WriteInt32(v);
  w.WriteColorStop(ColorStop{0.0f, 0xFF000000});
  w.WriteColorStop(ColorStop{1.0f, 0xFFFFFFFF});
  return w.Take();
}

struct Outcome {
  HostEnd end;
  std::optional<Image> image;
  double seconds = 0;
};

// Runs the host on a fresh block holding `stream` and checks what every
// hostile run must satisfy.
Outcome Serve(const std::vector<uint8_t>& stream, size_t blockBytes, const std::string& label = {}) {
  calligo::testing::PinTestFonts();
  std::optional<SharedBlock> block = SharedBlock::Create(blockBytes);
  EXPECT_TRUE(block);
  if (!block) return {};
  std::span<uint8_t> bytes = block->Bytes();
  const size_t checked = std::min(bytes.size(), kCheckedBytes);
  for (size_t i = 0; i < checked; ++i) bytes[i] = uint8_t(i * 13 + 1);
  block->SetWord(0, kUntouched);
  block->SetWord(4, static_cast<uint32_t>(stream.size()));
  std::copy_n(stream.begin(), std::min(stream.size(), bytes.size() - 8), bytes.begin() + 8);
  const std::vector<uint8_t> before(bytes.begin(), bytes.begin() + checked);

  Outcome out;
  const auto start = std::chrono::steady_clock::now();
  out.end = RunHostLimited({block->Name()}, -1, blockBytes);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // For the record only: which hostile requests cost the host real time.
  if (out.seconds > 2.0) {
    std::cout << "[ measured ] " << label << ": host run took " << out.seconds << " s\n";
  }
  EXPECT_EQ(out.end.ending, Ending::Exited) << "signal or exit code " << out.end.code;
  EXPECT_EQ(out.end.code, 0) << "a sanitizer report, or the host could not start";

  out.image = client::DecodeReply(bytes);
  if (!out.image) {
    EXPECT_EQ(block->Word(0), kUntouched) << "status changed without a complete reply";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), bytes.begin()))
        << "a request without a reply changed the block";
  } else {
    const size_t end = kReplyHeaderBytes + 4 * out.image->pixels.size();
    EXPECT_LE(end, bytes.size());
    if (end < checked) {
      EXPECT_TRUE(std::equal(before.begin() + end, before.end(), bytes.begin() + end))
          << "bytes behind the reply changed";
    }
  }
  return out;
}

void ExpectOutcome(const Outcome& out, Expect expect) {
  if (expect == Expect::Reply) {
    EXPECT_TRUE(out.image) << "no reply";
  }
  if (expect == Expect::NoReply && out.image) {
    ADD_FAILURE() << "reply " << out.image->width << "x" << out.image->height;
  }
}

std::string Str(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

struct Case {
  std::string name;
  std::vector<uint8_t> stream;
  Expect expect = Expect::Either;
  size_t blockBytes = 0;  // 0: room for a reply of 2^20 pixels
};

Case Change(std::string name, const std::function<void(Request&)>& change,
            Expect expect = Expect::Either) {
  return {std::move(name), Encode(change), expect};
}

std::vector<Case> HostileCases() {
  std::vector<Case> cases;
  for (float v : {kNaN, kInf, -kInf, 1e9f, -1e9f}) {
    cases.push_back(Change("margin " + Str(v),
                           [v](Request& r) { r.layoutInfo.margin = v; },
                           std::isfinite(v) ? Expect::NoReply : Expect::Either));
  }
  // Em sizes the platform cannot lay out measure nothing: a canvas of the
  // margin at most.
  for (int32_t size : {0, -100, 60000, 100000, INT32_MAX}) {
    cases.push_back(Change("font size " + std::to_string(size),
                           [size](Request& r) { r.fontInfo.size = size; }));
  }
  for (int32_t fit : {0, 1, 2}) {
    for (float box : {0.0f, -10.0f, -1e9f}) {
      cases.push_back(Change("fit " + std::to_string(fit) + " box " + Str(box),
                             [fit, box](Request& r) {
                               r.layoutInfo.fitMode = fit;
                               r.layoutInfo.boxWidth = box;
                               r.layoutInfo.boxHeight = box;
                             }));
    }
  }
  const std::pair<const char*, std::function<client::BlurInfo&(Request&)>> blurs[] = {
      {"final blur", [](Request& r) -> client::BlurInfo& { return r.layoutInfo.finalBlur; }},
      {"outer stroke blur",
       [](Request& r) -> client::BlurInfo& { return r.styleInfo.outerStroke.blur; }},
      {"shadow blur", [](Request& r) -> client::BlurInfo& { return r.styleInfo.shadow.blur; }},
  };
  for (const auto& [name, blur] : blurs) {
    for (float v : {kNaN, kInf, -kInf, -5.0f, 1e9f, 1e-30f, 0.0f, -1.0f}) {
      cases.push_back(Change(std::string(name) + " radius " + Str(v),
                             [&blur, v](Request& r) { blur(r).radius = v; }));
    }
  }
  const std::pair<const char*, std::function<PaintInfo&(Request&)>> widths[] = {
      {"stroke", [](Request& r) -> PaintInfo& { return r.styleInfo.stroke.paint; }},
      {"outer stroke", [](Request& r) -> PaintInfo& { return r.styleInfo.outerStroke.paint; }},
      {"shadow", [](Request& r) -> PaintInfo& { return r.styleInfo.shadow.paint; }},
  };
  for (const auto& [name, paint] : widths) {
    for (int32_t v : {INT32_MAX, -INT32_MAX, INT32_MIN}) {
      cases.push_back(Change(std::string(name) + " width " + std::to_string(v),
                             [&paint, v](Request& r) { paint(r).width = v; }));
    }
  }
  // Pens thousands of pixels wide on a small canvas: every round join of a
  // bold outline is an arc that reaches the canvas.
  for (int32_t width : {64030, 300000}) {
    cases.push_back(Change("bold stroke of width " + std::to_string(width), [width](Request& r) {
      r.text = u"Ab\r\n字";
      r.fontInfo = {u"黑体", 60, 0, 1};
      r.styleInfo.stroke.paint.width = width;
    }));
  }
  for (int32_t v : {INT32_MAX, -INT32_MAX, INT32_MIN}) {
    cases.push_back(Change("char spacing " + std::to_string(v), [v](Request& r) {
      r.text = u"ab\r\ncd";
      r.layoutInfo.charSpacing = v;
    }));
    cases.push_back(Change("line spacing " + std::to_string(v), [v](Request& r) {
      r.text = u"ab\r\ncd";
      r.layoutInfo.lineSpacing = v;
    }));
    cases.push_back(Change("shadow angle " + std::to_string(v),
                           [v](Request& r) { r.styleInfo.shadow.angle = v; }));
  }
  {
    Case c = Change("chars per line 1 on 2000 characters", [](Request& r) {
      r.text.assign(2000, u'x');
      r.layoutInfo.charsPerLine = 1;
    }, Expect::Reply);
    c.blockBytes = BlockFor(c.stream.size(), int64_t{1} << 24);
    cases.push_back(std::move(c));
  }
  // Length prefixes that promise more characters than any stream holds.
  cases.push_back({"8-bit string of 0xFFFFFFFE characters",
                   WithTextPrefix({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}), Expect::NoReply});
  cases.push_back({"8-bit string of 0xFFFFFFFF characters (quad word)",
                   WithTextPrefix({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0, 0, 0, 0}),
                   Expect::NoReply});
  cases.push_back({"16-bit string of 0xFFFFFFFE characters",
                   WithTextPrefix({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}),
                   Expect::NoReply});
  cases.push_back({"stop count 2147483647 on a short stream", ShortStopList(), Expect::NoReply});
  {
    Case c = Change("every layer with 20000 stops", [](Request& r) {
      const std::vector<ColorStop> stops(20000, ColorStop{0.25f, 0xFF00FF00});
      auto& s = r.styleInfo;
      for (PaintInfo* p : {&s.background.paint, &s.face.paint, &s.stroke.paint,
                           &s.outerStroke.paint, &s.shadow.paint}) {
        p->stops = stops;
      }
    }, Expect::Reply);
    c.blockBytes = BlockFor(c.stream.size());
    cases.push_back(std::move(c));
  }
  {
    // A radius of 1/55 would draw the outer stroke into a bitmap 55 x 55
    // times the canvas, near the whole pixel budget, under a pen wider than
    // the canvas: tens of seconds of painting unless refused.
    Case c = Change("outer stroke radius 1/55, wide pen, wide canvas", [](Request& r) {
      r.text = u"AgAgAgAgAgAgAg\r\nAgAgAgAgAgAgAg";
      r.fontInfo.size = 60;
      r.styleInfo.outerStroke.paint.width = 16777215;
      r.styleInfo.outerStroke.blur.radius = 1.0f / 55;
    });
    c.blockBytes = BlockFor(c.stream.size(), int64_t{1} << 22);
    cases.push_back(std::move(c));
  }
  {
    Case c = Change("block holds the request only", [](Request&) {}, Expect::NoReply);
    c.blockBytes = 8 + c.stream.size();
    cases.push_back(std::move(c));
  }
  {
    // The margin is added once to each side's length: about 17060 x 17030
    // pixels, beyond the pixel budget, while the (sparse) block could hold it.
    Case c = Change("canvas beyond the pixel budget",
                    [](Request& r) { r.layoutInfo.margin = 17000; }, Expect::NoReply);
    c.blockBytes = BlockFor(c.stream.size(), int64_t{17100} * 17100);
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(HostileRequests, EndCleanlyWithNoReplyOrOneThatFits) {
  for (Case& c : HostileCases()) {
    SCOPED_TRACE(c.name);
    const size_t size = c.blockBytes ? c.blockBytes : BlockFor(c.stream.size());
    const Outcome out = Serve(c.stream, size, c.name);
    ExpectOutcome(out, c.expect);
  }
}

// Each float slot of the request set to NaN and to both infinities, one slot
// at a time, in each fit mode.
TEST(HostileRequests, EveryFloatSlotNotFiniteInEveryFitMode) {
  using Slot = std::function<float&(Request&)>;
  const std::pair<const char*, Slot> slots[] = {
      {"maxScaleX", [](Request& r) -> float& { return r.layoutInfo.maxScaleX; }},
      {"maxScaleY", [](Request& r) -> float& { return r.layoutInfo.maxScaleY; }},
      {"scaleX", [](Request& r) -> float& { return r.layoutInfo.scaleX; }},
      {"scaleY", [](Request& r) -> float& { return r.layoutInfo.scaleY; }},
      {"boxWidth", [](Request& r) -> float& { return r.layoutInfo.boxWidth; }},
      {"boxHeight", [](Request& r) -> float& { return r.layoutInfo.boxHeight; }},
      {"margin", [](Request& r) -> float& { return r.layoutInfo.margin; }},
      {"finalBlur.radius", [](Request& r) -> float& { return r.layoutInfo.finalBlur.radius; }},
      {"finalBlur.paramRadius",
       [](Request& r) -> float& { return r.layoutInfo.finalBlur.paramRadius; }},
      {"outerStroke.radius",
       [](Request& r) -> float& { return r.styleInfo.outerStroke.blur.radius; }},
      {"outerStroke.paramRadius",
       [](Request& r) -> float& { return r.styleInfo.outerStroke.blur.paramRadius; }},
      {"shadow.radius", [](Request& r) -> float& { return r.styleInfo.shadow.blur.radius; }},
      {"shadow.paramRadius",
       [](Request& r) -> float& { return r.styleInfo.shadow.blur.paramRadius; }},
      {"stop.position",
       [](Request& r) -> float& { return r.styleInfo.face.paint.stops[0].position; }},
      {"stop.reserved3",
       [](Request& r) -> float& { return r.styleInfo.face.paint.stops[0].reserved3; }},
  };
  for (int32_t fit : {0, 1, 2}) {
    for (const auto& [name, slot] : slots) {
      for (float v : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(std::string(name) + " = " + Str(v) + ", fit " +
                     std::to_string(fit));
        const std::vector<uint8_t> stream = Encode([&, fit, v](Request& r) {
          r.layoutInfo.fitMode = fit;
          slot(r) = v;
        });
        Serve(stream, BlockFor(stream.size()));
      }
    }
  }
}

TEST(HostileRequests, TwoHostsOnTwoBlocksAtOnce) {
  calligo::testing::PinTestFonts();
  const std::vector<uint8_t> streams[2] = {
      Encode([](Request&) {}),
      Encode([](Request& r) { r.layoutInfo.vertical = 1; r.text = u"竖排Ab"; }),
  };
  // Each request alone first.
  std::optional<Image> alone[2];
  for (int i = 0; i < 2; ++i) {
    alone[i] = Serve(streams[i], BlockFor(streams[i].size())).image;
    ASSERT_TRUE(alone[i]);
  }
  std::optional<SharedBlock> blocks[2];
  for (int i = 0; i < 2; ++i) {
    blocks[i] = SharedBlock::Create(BlockFor(streams[i].size()));
    ASSERT_TRUE(blocks[i] && blocks[i]->WriteRequest(streams[i], kUntouched));
  }
  LaunchedHost first({blocks[0]->Name()});
  LaunchedHost second({blocks[1]->Name()});
  const HostEnd ends[2] = {first.Wait(), second.Wait()};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ends[i].ending, Ending::Exited);
    EXPECT_EQ(ends[i].code, 0);
    const std::optional<Image> image = client::DecodeReply(blocks[i]->Bytes());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, alone[i]->width);
    EXPECT_EQ(image->height, alone[i]->height);
    EXPECT_TRUE(image->pixels == alone[i]->pixels);
  }
}

// Long texts and many lines: the host replies, and with the same picture as
// the in-process run. The time is printed for the record, not judged.
TEST(HostileRequests, HundredThousandCharacters) {
  calligo::testing::PinTestFonts();
  std::u16string text;
  const std::u16string_view words[] = {u"lorem ", u"ipsum ", u"字体 ", u"dolor, ", u"sit "};
  for (size_t i = 0; text.size() < 100000; ++i) text += words[i % 5];
  text.resize(100000);
  const struct {
    const char* name;
    int32_t charsPerLine;
  } cases[] = {
      {"lines of 500 characters", 500},
      {"one character per line", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request r;
    r.text = text;
    r.fontInfo = {u"Liberation Sans", 8, 0, 0};
    r.layoutInfo.margin = 2;
    r.layoutInfo.charsPerLine = c.charsPerLine;
    const std::vector<uint8_t> stream = client::EncodeRequest(r);
    const Outcome out = Serve(stream, BlockFor(stream.size(), int64_t{1} << 25));
    ASSERT_TRUE(out.image);
    std::cout << "[ measured ] " << c.name << ": " << out.image->width << "x"
              << out.image->height << " in " << out.seconds << " s through the host\n";
    const std::optional<RenderedImage> local = RenderRequestInProcess(stream);
    ASSERT_TRUE(local);
    ASSERT_EQ(local->width, out.image->width);
    ASSERT_EQ(local->height, out.image->height);
    std::vector<uint32_t> expected = local->pixels;
    if (expected.size() >= 3) expected[expected.size() - 3] = kReplyEndMarker;
    EXPECT_TRUE(expected == out.image->pixels);
  }
}

}  // namespace
}  // namespace calligo::hostile
