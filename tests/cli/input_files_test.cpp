// Input files the command reads whole: a folder or an endless file given
// where a file belongs gives a clear message and exit code 2 (never an
// internal error, never a read until memory runs out); a missing file stays
// a file error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_test_util.h"
#include "exit_codes.h"

namespace calligo::cli {
namespace {

using testing::CommandResult;
using testing::RunCalligo;
using testing::ScratchDir;

TEST(InputFiles, FoldersAndEndlessFilesAreRefusedClearly) {
  ScratchDir dir;
  const std::string folder = dir / "";
  const std::string out = dir / "x.png";
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"render", "--request", folder, "-o", out}, kExitUsage, "is a folder, not a file"},
      {{"render", "--text-file", folder, "-o", out}, kExitUsage, "is a folder, not a file"},
      {{"render", "--text-file", "/dev/zero", "-o", out}, kExitUsage, "holds more than 16 MiB"},
      {{"render", "--request", "/dev/zero", "-o", out}, kExitUsage, "holds more than 16 MiB"},
      {{"encode", folder}, kExitUsage, "is a folder, not a file"},
      {{"encode", "/dev/zero"}, kExitUsage, "holds more than 16 MiB"},
      {{"decode", folder}, kExitUsage, "is a folder, not a file"},
      {{"decode", "/dev/zero"}, kExitUsage, "holds more than 16 MiB"},
      {{"render", "--batch", folder}, kExitUsage, "is a folder, not a file"},
      {{"render", "--request", dir / "missing.json", "-o", out}, kExitFile, "No such file or directory"},
      {{"decode", dir / "missing.bin"}, kExitFile, "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string words;
    for (const std::string& a : c.args) words += a + " ";
    SCOPED_TRACE(words);
    const CommandResult r = RunCalligo(c.args, dir);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("internal error"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace calligo::cli
