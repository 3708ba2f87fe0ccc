// `calligo render --batch`: every usable line rendered and written, the bad
// ones reported by line number, paths kept inside the batch file's folder,
// and the summary in input order.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "client/stream_writer.h"
#include "commands.h"
#include "exit_codes.h"
#include "host/request_run.h"
#include "png_file.h"
#include "calligo/defaults.h"
#include "calligo/request_json.h"
#include "support/pinned_fonts.h"
#include "support/private_tmpfs.h"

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
    client::Request request = DefaultRequest();  // a line's fields over the defaults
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

// A picture's warnings reach the person running the batch: named with the
// file, the line and the output on standard error; the picture is made and
// the batch ends well. Lines without warnings print none.
TEST(Batch, APicturesWarningsAreNamedWithItsLine) {
  const fs::path dir = Fresh("warnings");
  {
    std::ofstream file(dir / "b.jsonl");
    // U+0378 is unassigned: no font has it.
    file << OneLine(Caption("A\u0378B", "missing.png")) << "\n" << OneLine(Caption("AB", "plain.png")) << "\n";
  }
  const BatchRun r = Batch({"--batch", (dir / "b.jsonl").string(), "-j", "2"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("2 of 2 pictures rendered"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir / "missing.png"));
  const std::string named = ":1: missing.png: warning: no font has U+0378";
  const size_t at = r.err.find(named);
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("warning", at + named.size()), std::string::npos) << "one warning only: " << r.err;
  EXPECT_EQ(r.err.find("plain.png"), std::string::npos) << r.err;
}

// The render command's style options are every line's defaults; what a
// line gives itself wins, canvas and fit included.
TEST(Batch, StyleOptionsAreEveryLinesDefaultsAndALinesOwnFieldsWin) {
  const fs::path dir = Fresh("defaults");
  std::ofstream(dir / "b.jsonl")
      << R"({"text": "Aa", "output": "plain.png"})" "\n"
      << R"({"text": "Aa", "styleInfo": {"face": {"color": "red"}}, "output": "red.png"})" "\n"
      << R"({"text": "Aa", "canvas": "160x90", "gravity": "north", "output": "card.png"})" "\n"
      << R"({"text": "Aa", "fontInfo": {"size": 20}, "fit": "canvas", "output": "small.png"})" "\n";
  const BatchRun r = Batch({"--batch", (dir / "b.jsonl").string(), "--font", "Liberation Sans", "--size", "40",
                            "--face", "blue", "--canvas", "300x200", "-j", "2"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const auto picture = [&](const char* name) {
    std::optional<client::Image> image = ReadPng((dir / name).string());
    EXPECT_TRUE(image) << name;
    return image.value_or(client::Image{});
  };
  // The colour of the opaque pixels, and that there are some.
  const auto opaqueColour = [](const client::Image& image) {
    uint32_t colour = 0;
    for (const uint32_t p : image.pixels) {
      if (p >> 24 == 0xFF) colour = p;
    }
    return colour;
  };
  const client::Image plain = picture("plain.png"), red = picture("red.png");
  EXPECT_EQ(plain.width, 300);
  EXPECT_EQ(plain.height, 200);
  EXPECT_EQ(opaqueColour(plain), 0xFF0000FFu);
  EXPECT_EQ(red.width, 300);
  EXPECT_EQ(opaqueColour(red), 0xFFFF0000u);
  const client::Image card = picture("card.png");
  EXPECT_EQ(card.width, 160);
  EXPECT_EQ(card.height, 90);
  EXPECT_EQ(card.At(80, 89) >> 24, 0u) << "north: the bottom rows stay empty";
  // The line's own size is the largest its fit may take: as large as at 20
  // without the fit.
  std::ofstream(dir / "one.jsonl") << R"({"text": "Aa", "fontInfo": {"size": 20}, "output": "one.png"})" "\n";
  ASSERT_EQ(Batch({"--batch", (dir / "one.jsonl").string(), "--font", "Liberation Sans", "--face", "blue",
                   "--canvas", "300x200"}).code,
            kExitOk);
  EXPECT_TRUE(picture("small.png").pixels == picture("one.png").pixels);

  // Options about one picture do not apply; help is help, not a file name.
  const BatchRun output = Batch({"--batch", (dir / "b.jsonl").string(), "-o", (dir / "x.png").string()});
  EXPECT_EQ(output.code, kExitUsage);
  EXPECT_NE(output.err.find("-o does not apply to a batch"), std::string::npos) << output.err;
  const BatchRun typo = Batch({"--batch", (dir / "b.jsonl").string(), "--strok", "red:20"});
  EXPECT_EQ(typo.code, kExitUsage);
  EXPECT_NE(typo.err.find("did you mean --stroke?"), std::string::npos) << typo.err;
  const BatchRun help = Batch({"--batch", "--help"});
  EXPECT_EQ(help.code, kExitOk) << help.err;
  EXPECT_NE(help.out.find("a line gives itself win"), std::string::npos) << help.out;
}

TEST(Batch, UnreadableOrEmptyBatchFile) {
  const fs::path dir = Fresh("missing");
  EXPECT_EQ(Batch({"--batch", (dir / "none.jsonl").string()}).code, kExitFile);
  std::ofstream(dir / "empty.jsonl") << "\n  \n";
  const BatchRun r = Batch({"--batch", (dir / "empty.jsonl").string()});
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_NE(r.err.find("holds no requests"), std::string::npos);
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every line of the report is one of ours: a rendered line, a failed line
// or the summary. Nothing a batch line names can add a line or an escape
// sequence.
void ExpectOnlyOurLines(const BatchRun& r) {
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  std::istringstream out(r.out), err(r.err);
  for (std::string line; std::getline(out, line);) {
    EXPECT_TRUE(line.starts_with("line ") || line.find("pictures rendered in") != std::string::npos) << line;
  }
  for (std::string line; std::getline(err, line);) {
    EXPECT_TRUE(line.starts_with("calligo render --batch: ")) << line;
  }
}

// Output names a batch file may not use to write where it should not: each
// is refused on its own line while the rest render, and nothing outside the
// folder, nor the batch file, nor a file two lines share, is touched.
TEST(Batch, OutputNamesThatWouldWriteElsewhereAreRefusedLineByLine) {
  const fs::path dir = Fresh("names");
  const fs::path elsewhere = dir.parent_path() / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "precious.png") << "precious";
  fs::create_directory_symlink(elsewhere, dir / "out");
  fs::create_symlink(elsewhere / "precious.png", dir / "victim.png");
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");

  const struct {
    std::string output;  // as JSON writes it
    std::string error;   // empty: renders
  } cases[] = {
      {"ok.png", ""},
      {R"(jobs.jsonl\u0000.png)", R"("jobs.jsonl\x00.png" holds the control character U+0000 (NUL))"},
      {R"(same\u0000-1.png)", "U+0000 (NUL)"},
      {R"(same\u0000-2.png)", "U+0000 (NUL)"},
      {R"(a\nline 1: forged.png)", R"("a\nline 1: forged.png" holds the control character U+000A)"},
      {R"(\u001b[2J.png)", "U+001B"},
      {R"(c1\u0085.png)", "U+0085"},
      {"out/x.png", "\"out/\" is a symbolic link"},
      {"out/new/x.png", "\"out/\" is a symbolic link"},
      {"victim.png", "\"victim.png\" is a symbolic link"},
      {"real/n.png", ""},
      {"link/n.png", "\"link/\" is a symbolic link"},
      {"./real//n.png", "written by line 11 already"},
      {"fresh/./p.png", ""},
      {"fresh/p.png", "written by line 14 already"},
      {"real", "has no extension"},
  };
  std::string batch;
  for (const auto& c : cases) batch += R"({"text": "x", "fontInfo": {"size": 20}, "output": ")" + c.output + "\"}\n";
  {
    std::ofstream file(dir / "jobs.jsonl", std::ios::binary);
    file << batch;
  }

  const BatchRun r = Batch({"--batch", (dir / "jobs.jsonl").string(), "-j", "2"});
  EXPECT_EQ(r.code, kExitUsage);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].output);
    const std::string number = std::to_string(i + 1);
    if (cases[i].error.empty()) {
      EXPECT_NE(r.out.find("line " + number + ": "), std::string::npos) << r.out;
    } else {
      const size_t at = r.err.find("jobs.jsonl:" + number + ": ");
      ASSERT_NE(at, std::string::npos) << r.err;
      EXPECT_NE(r.err.substr(at, r.err.find('\n', at) - at).find(cases[i].error), std::string::npos) << r.err;
    }
  }
  EXPECT_NE(r.out.find("3 of 16 pictures rendered"), std::string::npos) << r.out;
  ExpectOnlyOurLines(r);
  EXPECT_EQ(ReadAll(dir / "jobs.jsonl"), batch) << "the batch file was overwritten";
  EXPECT_EQ(ReadAll(elsewhere / "precious.png"), "precious");
  EXPECT_FALSE(fs::exists(elsewhere / "x.png"));
  EXPECT_FALSE(fs::exists(elsewhere / "new"));
  EXPECT_FALSE(fs::exists(dir / "same"));
  EXPECT_TRUE(fs::is_symlink(dir / "victim.png"));
  EXPECT_TRUE(ReadPng((dir / "real" / "n.png").string()));
  EXPECT_TRUE(ReadPng((dir / "fresh" / "p.png").string()));
}

// A line nested far deeper than any request cannot take the batch down: it
// is refused before anything recurses into it, and the others render.
TEST(Batch, DeeplyNestedLinesAreRefusedAndTheOthersRender) {
  const fs::path dir = Fresh("deep");
  {
    std::ofstream file(dir / "b.jsonl");
    file << std::string(100000, '[') << std::string(100000, ']') << "\n";
    file << R"({"text": "x", "output": "d.png", "fontInfo": )" << std::string(100000, '[')
         << std::string(100000, ']') << "}\n";
    file << OneLine(Caption("fine", "fine.png")) << "\n";
  }
  const BatchRun r = Batch({"--batch", (dir / "b.jsonl").string()});
  EXPECT_EQ(r.code, kExitUsage) << r.err;
  EXPECT_NE(r.err.find("b.jsonl:1: nested more than 32 levels deep"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("b.jsonl:2: nested more than 32 levels deep"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("1 of 3 pictures rendered"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir / "fine.png"));
}

// A line past its time limit is stopped and reported; the batch goes on
// with a fresh worker (one worker here, so the line after it needs one).
// The limit comes from --line-time-limit or, failing that, CALLIGO_TIME_LIMIT.
// The slow line (400,000 characters in lines of 1,000, with stroke and
// shadow: a picture within the budget) takes many seconds; the limits leave the small caption after it ample time even in a
// sanitized build on a busy machine.
TEST(Batch, ALinePastItsTimeLimitIsStoppedAndTheBatchGoesOn) {
  const fs::path dir = Fresh("slow");
  {
    std::ofstream file(dir / "b.jsonl");
    std::string text;
    for (int i = 0; i < 40000; ++i) text += "slow text ";
    file << OneLine(R"({"text": ")" + text + R"(", "fontInfo": {"faceName": "Liberation Sans", "size": 8},
      "layoutInfo": {"charsPerLine": 1000, "margin": 2},
      "styleInfo": {"stroke": {"enabled": 1, "width": 60}, "shadow": {"enabled": 1, "blur": {"radius": 20}}},
      "output": "slow.png"})") << "\n";
    file << OneLine(Caption("after", "after.png")) << "\n";
  }
  // The pool stops a line past its limit; the library stops a render past
  // CALLIGO_TIME_LIMIT by itself. Either way the line is late (exit 4).
  const std::string byPool = "b.jsonl:1: slow.png: took longer than ";
  const std::string byLibrary = "b.jsonl:1: slow.png: the render did not finish within ";
  const struct {
    const char* environment;  // nullptr: unset
    std::vector<std::string> options;
    std::vector<std::string> messages;  // any one of them
  } cases[] = {
      {nullptr, {"--line-time-limit", "1.5"}, {byPool + "1.5 s"}},
      // Both limits alike: whichever notices first stops the line.
      {"1.25", {}, {byPool + "1.25 s", byLibrary + "1.25 s"}},
      {"100", {"--line-time-limit", "1.5"}, {byPool + "1.5 s"}},
      {"1.25", {"--line-time-limit", "30"}, {byLibrary + "1.25 s"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.messages.front());
    fs::remove(dir / "after.png");
    if (c.environment) {
      setenv("CALLIGO_TIME_LIMIT", c.environment, 1);
    } else {
      unsetenv("CALLIGO_TIME_LIMIT");
    }
    std::vector<std::string> words{"--batch", (dir / "b.jsonl").string(), "-j", "1"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    const BatchRun r = Batch(words);
    unsetenv("CALLIGO_TIME_LIMIT");
    EXPECT_EQ(r.code, kExitHost) << r.err;
    EXPECT_TRUE(std::any_of(c.messages.begin(), c.messages.end(),
                            [&](const std::string& m) { return r.err.find(m) != std::string::npos; }))
        << r.err;
    EXPECT_NE(r.out.find("line 2: after.png: "), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir / "after.png"));
    EXPECT_FALSE(fs::exists(dir / "slow.png"));
  }
}

// On a full disk a picture that cannot be written leaves the older picture
// of that name whole and says why, in a batch and for `render -o` alike.
TEST(Batch, AFullDiskLeavesOlderPicturesWholeAndNamesTheReason) {
  calligo::testing::PinTestFonts();
  const calligo::testing::TmpfsRun run =
      calligo::testing::InPrivateTmpfs(96 * 1024, [](const std::string& folder) -> std::string {
        const fs::path dir(folder);
        const std::string old(8 * 1024, 'o');
        for (const char* name : {"a.png", "b.png", "single.png"}) std::ofstream(dir / name) << old;
        {
          std::ofstream batch(dir / "b.jsonl");
          for (const char* name : {"a.png", "b.png"}) {
            batch << OneLine(R"({"text": "A full disk", "fontInfo": {"faceName": "Liberation Sans", "size": 90},
              "styleInfo": {"shadow": {"enabled": 1, "blur": {"radius": 9}}}, "output": ")" + std::string(name) + "\"}")
                  << "\n";
          }
        }
        {
          // Fill what is left.
          std::ofstream filler(dir / "filler", std::ios::binary);
          const std::string block(4096, 'f');
          for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
        }
        std::string failures;
        const BatchRun batch = Batch({"--batch", (dir / "b.jsonl").string(), "-j", "2"});
        if (batch.code != kExitFile) failures += "batch exit " + std::to_string(batch.code) + "; ";
        std::ostringstream out, err;
        const int single = RunCli({"render", "A full disk", "--font", "Liberation Sans", "--size", "90",
                                   "--in-process", "-o", (dir / "single.png").string()},
                                  out, err);
        if (single != kExitFile) failures += "render -o exit " + std::to_string(single) + "; ";
        for (const std::string& text : {batch.err, err.str()}) {
          if (text.find("No space left on device") == std::string::npos) failures += "no reason in: " + text + "; ";
        }
        for (const char* name : {"a.png", "b.png", "single.png"}) {
          if (ReadAll(dir / name) != old) failures += std::string(name) + " was changed; ";
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
          if (entry.path().filename().string().starts_with(".calligo-")) {
            failures += "left behind: " + entry.path().filename().string() + "; ";
          }
        }
        return failures;
      });
  if (run.skipped) GTEST_SKIP() << run.failure;
  EXPECT_EQ(run.failure, "");
}

}  // namespace
}  // namespace calligo::cli
