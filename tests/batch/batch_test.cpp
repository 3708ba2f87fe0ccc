// `calligo render --batch`: every usable line rendered and written, the bad
// ones reported by line number, paths kept inside the batch file's folder,
// and the summary in input order.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/stream_writer.h"
#include "commands.h"
#include "exit_codes.h"
#include "host/request_run.h"
#include "png_file.h"
#include "calligo/request_json.h"
#include "support/pinned_fonts.h"

namespace calligo::cli {
namespace {

namespace fs = std::filesystem;

struct BatchRun {
  int code = 0;
  std::string out, err;
};

BatchRun Batch(const std::vector<std::string>& words) {
  calligo::testing::PinTestFonts();
  std::vector<std::string> args{"render"};
  args.insert(args.end(), words.begin(), words.end());
  std::ostringstream out, err;
  BatchRun r;
  r.code = RunCli(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

fs::path Fresh(const std::string& name) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("calligo-batch-" + name) / "work";
  fs::remove_all(dir.parent_path());
  fs::create_directories(dir);
  return dir;
}

std::string Caption(const std::string& text, const std::string& output) {
  return R"({"text": ")" + text + R"(", "fontInfo": {"faceName": "Liberation Sans", "size": 24},
    "styleInfo": {"stroke": {"enabled": 1, "color": "blue", "width": 30}}, "output": ")" + output + "\"}";
}

std::string OneLine(std::string s) {
  for (char& c : s) if (c == '\n') c = ' ';
  return s;
}

TEST(Batch, BadLinesInTheMiddleAreReportedAndTheRestRender) {
  const fs::path dir = Fresh("mixed");
  const struct {
    std::string line;
    std::string error;  // empty: renders
  } lines[] = {
      {OneLine(Caption("one", "a.png")), ""},
      {OneLine(Caption("two", "sub/deeper/b.png")), ""},
      {R"({"text": "x" "output": "c.png"})", "not valid JSON"},
      {R"({"text": "x", "fontInfo": {"sise": 3}, "output": "d.png"})", "fontInfo.sise: no such field"},
      {R"({"text": "x"})", "\"output\" is missing"},
      {R"({"text": "x", "output": "/tmp/calligo-batch-absolute.png"})", "absolute path"},
      {R"({"text": "x", "output": "sub/../../escape.png"})", "steps out"},
      {OneLine(Caption("dup", "a.png")), "written by line 1 already"},
      {R"({"text": "", "output": "e.png"})", "the text is empty"},
      {"", ""},  // skipped
      {OneLine(Caption("three", "f.png")), ""},
  };
  std::ofstream file(dir / "batch.jsonl");
  for (const auto& l : lines) file << l.line << "\r\n";
  file.close();

  const BatchRun r = Batch({"--batch", (dir / "batch.jsonl").string(), "--jobs", "2"});
  EXPECT_EQ(r.code, kExitUsage) << r.err;
  size_t lastPosition = 0;
  for (size_t i = 0; i < std::size(lines); ++i) {
    const std::string number = std::to_string(i + 1);
    SCOPED_TRACE("line " + number);
    if (lines[i].line.empty()) continue;
    if (lines[i].error.empty()) {
      const size_t at = r.out.find("line " + number + ": ");
      ASSERT_NE(at, std::string::npos) << r.out;
      EXPECT_GT(at + 1, lastPosition) << "summary out of order";
      lastPosition = at;
    } else {
      const size_t at = r.err.find("batch.jsonl:" + number + ": ");
      ASSERT_NE(at, std::string::npos) << r.err;
      EXPECT_NE(r.err.find(lines[i].error, at), std::string::npos) << r.err;
    }
  }
  EXPECT_NE(r.out.find("3 of 10 pictures rendered"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.png"));
  EXPECT_FALSE(fs::exists("/tmp/calligo-batch-absolute.png"));

  // Each picture is the in-process render of its request.
  for (const auto& [text, output] : {std::pair{"one", "a.png"}, {"two", "sub/deeper/b.png"}, {"three", "f.png"}}) {
    SCOPED_TRACE(output);
    const std::optional<client::Image> written = ReadPng((dir / output).string());
    ASSERT_TRUE(written);
    client::Request request;
    std::string json = Caption(text, "");
    json = json.substr(0, json.rfind(", \"output\"")) + "}";
    ApplyRequestJson(json, request);
    const std::optional<RenderedImage> expected = RenderRequestInProcess(client::EncodeRequest(request));
    ASSERT_TRUE(expected);
    EXPECT_EQ(written->width, expected->width);
    EXPECT_EQ(written->height, expected->height);
    EXPECT_TRUE(written->pixels == expected->pixels);
  }
}

TEST(Batch, AllGoodLinesEndWithZeroAndOneWorkerWorksToo) {
  static const char* const kNames[] = {"p0", "p1", "p2", "p3", "p4"};
  const fs::path dir = Fresh("good");
  {
    std::ofstream file(dir / "b.jsonl");
    for (const char* name : kNames) file << OneLine(Caption(name, std::string(name) + ".png")) << "\n";
  }
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const BatchRun r = Batch({"--batch=" + (dir / "b.jsonl").string(), "-j", jobs});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("5 of 5 pictures rendered"), std::string::npos) << r.out;
    for (const char* name : kNames) EXPECT_TRUE(fs::exists(dir / (std::string(name) + ".png")));
  }
}

TEST(Batch, UnreadableOrEmptyBatchFile) {
  const fs::path dir = Fresh("missing");
  EXPECT_EQ(Batch({"--batch", (dir / "none.jsonl").string()}).code, kExitFile);
  std::ofstream(dir / "empty.jsonl") << "\n  \n";
  const BatchRun r = Batch({"--batch", (dir / "empty.jsonl").string()});
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_NE(r.err.find("holds no requests"), std::string::npos);
}

}  // namespace
}  // namespace calligo::cli
