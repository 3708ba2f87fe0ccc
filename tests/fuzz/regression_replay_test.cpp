// Every input a fuzz target ever crashed or hung on, replayed through the same
// entry points in the regular build. An entry point aborts on any broken
// reply check, so a replay that returns is a pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_entries.h"
#include "support/pinned_fonts.h"

namespace calligo {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> RegressionInputs() {
  const fs::path dir = fs::path(CALLIGO_TEST_DATA) / ".." / "fuzz" / "regressions";
  std::vector<fs::path> files;
  if (fs::is_directory(dir)) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.is_regular_file() && entry.path().filename() != "README") {
        files.push_back(entry.path());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzRegressions, ReplayThroughBothEntryPoints) {
  calligo::testing::PinTestFonts();
  const std::vector<fs::path> inputs = RegressionInputs();
  if (inputs.empty()) GTEST_SKIP() << "no saved inputs";
  for (const fs::path& path : inputs) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> bytes = ReadBytes(path);
    fuzz::ReadAll(bytes);
    fuzz::ServeInBlock(bytes);
  }
}

}  // namespace
}  // namespace calligo
