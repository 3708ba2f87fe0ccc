// The built `calligo` program end to end: the host and the in-process road
// give the same reply, the PNG holds the reply's pixels, encode and decode
// are inverse, and every failure ends in a clear message and its exit code.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/png_file.h"
#include "calligo/defaults.h"
#include "calligo/request_json.h"
#include "cli_test_util.h"
#include "client/reply.h"
#include "support/pinned_fonts.h"

namespace calligo::cli {
namespace {

using testing::CommandResult;
using testing::RunCalligo;
using testing::ScratchDir;

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override { calligo::testing::PinTestFonts(); }
  ScratchDir dir_;
};

const std::vector<std::vector<std::string>> kRequests = {
    {"--text", "你好，世界！Hello", "--face", "red", "--stroke", "black:20", "--shadow", "#00000080:20:45:5"},
    {"--text", "竖排 text", "--vertical", "--outer-stroke", "gold:60:2", "--blur", "2", "--size", "40"},
    {"--text", "Right to left", "--rtl", "--background", "#FFFFF0", "--font", "DejaVu Sans", "--size", "30",
     "--fit", "scale:120x30"},
};

TEST_F(CommandTest, HostAndInProcessGiveTheSameReplyAndThePngHoldsIt) {
  for (size_t i = 0; i < kRequests.size(); ++i) {
    SCOPED_TRACE(::testing::PrintToString(kRequests[i]));
    std::vector<std::string> viaHost = kRequests[i];
    std::vector<std::string> inProcess = kRequests[i];
    viaHost.insert(viaHost.begin(), "render");
    inProcess.insert(inProcess.begin(), "render");
    viaHost.insert(viaHost.end(), {"-o", dir_ / "host.png", "--raw", dir_ / "host.raw"});
    inProcess.insert(inProcess.end(), {"-o", dir_ / "self.png", "--raw", dir_ / "self.raw"});
    inProcess.push_back("--in-process");

    const CommandResult host = RunCalligo(viaHost, dir_);
    const CommandResult self = RunCalligo(inProcess, dir_);
    ASSERT_EQ(host.exitCode, kExitOk) << host.err;
    ASSERT_EQ(self.exitCode, kExitOk) << self.err;
    const std::string raw = testing::ReadWhole(dir_ / "host.raw");
    EXPECT_EQ(raw, testing::ReadWhole(dir_ / "self.raw"));
    EXPECT_EQ(testing::ReadWhole(dir_ / "host.png"), testing::ReadWhole(dir_ / "self.png"));

    const std::optional<client::Image> reply =
        client::DecodeReply({reinterpret_cast<const uint8_t*>(raw.data()), raw.size()});
    ASSERT_TRUE(reply);
    EXPECT_EQ(raw.size(), 12 + 4 * reply->pixels.size());
    const std::optional<client::Image> png = ReadPng(dir_ / "host.png");
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, reply->width);
    ASSERT_EQ(png->height, reply->height);
    // Every pixel as the reply has it, but the end marker's, which repeats its left neighbour.
    const size_t marker = reply->pixels.size() - 3;
    for (size_t p = 0; p < reply->pixels.size(); ++p) {
      const uint32_t expected = p == marker ? reply->pixels[p - 1] : reply->pixels[p];
      ASSERT_EQ(png->pixels[p], expected) << "pixel " << p;
    }
    EXPECT_EQ(reply->pixels[marker], 0xFFFFFFFFu);
    // The report goes to standard error; standard output stays empty.
    EXPECT_NE(host.err.find(std::to_string(reply->width) + "x" + std::to_string(reply->height)), std::string::npos);
    EXPECT_EQ(host.out, "");
  }
}

TEST_F(CommandTest, EncodeAndDecodeAreInverse) {
  const std::string json = dir_ / "request.json";
  testing::WriteWhole(json, R"({"text": "你好", "fontInfo": {"size": 64},
      "styleInfo": {"stroke": {"enabled": 1, "stops": [{"position": 0.5, "color": "red"}]}},
      "layoutInfo": {"vertical": 1, "margin": 12.5}})");
  const CommandResult encoded = RunCalligo({"encode", json, "-o", dir_ / "request.bin"}, dir_);
  ASSERT_EQ(encoded.exitCode, kExitOk) << encoded.err;
  const CommandResult decoded = RunCalligo({"decode", dir_ / "request.bin"}, dir_);
  ASSERT_EQ(decoded.exitCode, kExitOk) << decoded.err;

  client::Request expected = DefaultRequest();  // the file's fields over the defaults
  ApplyRequestJson(testing::ReadWhole(json), expected);
  EXPECT_EQ(decoded.out, RequestToJson(expected));

  // The same stream as render --dump-request writes for the same request.
  const CommandResult dumped = RunCalligo({"render", "--request", json, "--dump-request", dir_ / "dump.bin"}, dir_);
  ASSERT_EQ(dumped.exitCode, kExitOk) << dumped.err;
  EXPECT_EQ(testing::ReadWhole(dir_ / "dump.bin"), testing::ReadWhole(dir_ / "request.bin"));

  // A whole block: status word, length, stream.
  std::string block(8, '\0');
  const std::string stream = testing::ReadWhole(dir_ / "request.bin");
  const uint32_t length = static_cast<uint32_t>(stream.size());
  std::memcpy(block.data() + 4, &length, 4);
  testing::WriteWhole(dir_ / "block.bin", block + stream + "tail");
  const CommandResult fromBlock = RunCalligo({"decode", "--block", dir_ / "block.bin"}, dir_);
  EXPECT_EQ(fromBlock.out, decoded.out);
}

struct FailureCase {
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> fragments;  // in standard error
};

TEST_F(CommandTest, ACharacterNoFontHasIsNamedOnBothRoadsAndThePictureStillMade) {
  // U+0378 is unassigned: no font has it.
  const std::string warning =
      "calligo render: warning: no font has U+0378 \"\xCD\xB8\" (tried \"Liberation Sans\" and its "
      "fallback fonts)";
  const std::vector<std::vector<std::string>> roads = {{}, {"--in-process"}, {"--whole-text"}};
  for (const std::vector<std::string>& road : roads) {
    SCOPED_TRACE(::testing::PrintToString(road));
    std::vector<std::string> args{"render", "A\xCD\xB8" "B\xCD\xB8", "--font", "Liberation Sans",
                                  "--size", "30", "-o", dir_ / "a.png"};
    args.insert(args.end(), road.begin(), road.end());
    const CommandResult missing = RunCalligo(args, dir_);
    EXPECT_EQ(missing.exitCode, kExitOk) << missing.err;
    const size_t at = missing.err.find(warning);
    EXPECT_NE(at, std::string::npos) << missing.err;
    EXPECT_EQ(missing.err.find(warning, at + 1), std::string::npos) << "named once: " << missing.err;
    EXPECT_TRUE(ReadPng(dir_ / "a.png"));

    args[1] = "A B\tC";
    const CommandResult whole = RunCalligo(args, dir_);
    EXPECT_EQ(whole.exitCode, kExitOk) << whole.err;
    EXPECT_EQ(whole.err.find("warning"), std::string::npos) << whole.err;
  }
}

TEST_F(CommandTest, FailuresGiveAClearMessageAndExitCode) {
  testing::WriteWhole(dir_ / "garbage.bin", "\xFF\xFF\xFF\xFF\x01\x02garbage");
  testing::WriteWhole(dir_ / "bad.json", R"({"layoutInfo": {"margn": 5}})");
  const FailureCase cases[] = {
      {{"render", "--text", "Hi", "--host", dir_ / "no-such-host", "-o", dir_ / "a.png"},
       kExitHost, {"cannot run the host", "no-such-host", "--host PATH", "--in-process"}},
      {{"render", "--text", "Hi", "-o", "/nonexistent-folder/a.png"},
       kExitFile, {"-o", "/nonexistent-folder/a.png", "No such file or directory"}},
      {{"render", "--text", "", "-o", dir_ / "a.png"}, kExitUsage, {"the text is empty"}},
      {{"render", "-o", dir_ / "a.png"}, kExitUsage, {"the text is empty", "--text"}},
      {{"render", "--text", "Hi"}, kExitUsage, {"nothing to write", "-o FILE.png"}},
      {{"render", "--text", "Hi", "--size", "4000", "--max-pixels", "1000", "-o", dir_ / "a.png"},
       kExitNoReply, {"no reply", "larger than the reply block holds (1000 pixels)", "--max-pixels"}},
      {{"render", "--text", "Hi", "--margin", "-400", "-o", dir_ / "a.png", "--in-process"},
       kExitNoReply, {"no reply", "negative margin"}},
      {{"render", "--request", dir_ / "bad.json", "-o", dir_ / "a.png"},
       kExitUsage, {"bad.json", "layoutInfo.margn: no such field"}},
      {{"decode", dir_ / "garbage.bin"}, kExitUsage, {"the request stream ends", "while reading text"}},
      {{"decode", dir_ / "missing.bin"}, kExitFile, {"cannot read", "missing.bin"}},
      {{"encode", dir_ / "bad.json"}, kExitUsage, {"layoutInfo.margn"}},
      {{"frobnicate"}, kExitUsage, {"unknown command \"frobnicate\"", "calligo render"}},
      {{}, kExitUsage, {"Usage", "Exit codes"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandResult result = RunCalligo(c.args, dir_);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    for (const std::string& fragment : c.fragments) {
      EXPECT_NE(result.err.find(fragment), std::string::npos) << result.err;
    }
  }
}

TEST_F(CommandTest, FontsListsFamiliesAndSubstitutes) {
  const CommandResult all = RunCalligo({"fonts"}, dir_);
  ASSERT_EQ(all.exitCode, kExitOk) << all.err;
  for (const char* fragment : {"DejaVu Sans", "Noto Sans CJK SC", "黑体 -> Noto Sans CJK SC",
                               "Arial -> Liberation Sans"}) {
    EXPECT_NE(all.out.find(fragment), std::string::npos) << fragment << "\n" << all.out;
  }
  const CommandResult some = RunCalligo({"fonts", "dejavu"}, dir_);
  EXPECT_NE(some.out.find("DejaVu Sans"), std::string::npos);
  EXPECT_EQ(some.out.find("Liberation Serif\n"), std::string::npos) << some.out;
}

}  // namespace
}  // namespace calligo::cli
