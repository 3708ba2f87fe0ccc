// `calligo render --in-process` under CALLIGO_TIME_LIMIT: a render past it
// stops with the host's exit code for "did not finish in time" and writes
// no picture.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli_test_util.h"

namespace calligo::testing {
namespace {

// A picture that fits the budget but takes many seconds to outline, stroke
// and blur (a text too large for any picture is refused after measuring,
// which is quick).
TEST(InProcessTimeLimit, LongRenderStopsWithoutAPicture) {
  ScratchDir dir;
  std::string text;
  while (text.size() < 400000) text += "lorem ipsum dolor sit ";
  WriteWhole(dir / "long.txt", text);
  setenv("CALLIGO_TIME_LIMIT", "1", 1);
  const CommandResult result = RunCalligo(
      {"render", "--text-file", dir / "long.txt", "--font", "Liberation Sans", "--size", "8",
       "--chars-per-line", "1000", "--margin", "2", "--stroke", "black:20", "--shadow",
       "#80000000:20:45:5", "-o", dir / "long.png", "--in-process"},
      dir);
  unsetenv("CALLIGO_TIME_LIMIT");
  EXPECT_EQ(result.exitCode, 4) << result.err;
  EXPECT_NE(result.err.find("CALLIGO_TIME_LIMIT"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "long.png"));
}

}  // namespace
}  // namespace calligo::testing
