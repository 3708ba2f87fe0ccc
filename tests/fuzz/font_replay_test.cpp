// Font files through the font fuzz target's entry point in the regular
// build: every saved regression input, and the pinned test fonts intact,
// truncated and with bits flipped (what the fuzz target's seeds are made
// from). The entry point aborts on a broken check, so returning is a pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <vector>

#include "fuzz/font_entry.h"
#include "support/seed.h"

namespace calligo {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FontFuzzRegressions, ReplayThroughTheFontEntry) {
  const fs::path dir = fs::path(CALLIGO_TEST_DATA) / ".." / "fuzz" / "font-regressions";
  std::vector<fs::path> files;
  if (fs::is_directory(dir)) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file() && entry.path().filename() != "README") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) GTEST_SKIP() << "no saved inputs";
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    fuzz::LoadFontBytes(ReadBytes(path));
  }
}

TEST(FontFuzzRegressions, PinnedFontsWholeCutAndBent) {
  const char* fonts[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf",
  };
  const uint32_t seed = calligo::testing::TestSeed();
  std::mt19937 random(seed);
  for (const char* file : fonts) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> font = ReadBytes(file);
    ASSERT_FALSE(font.empty());
    fuzz::LoadFontBytes(font);
    for (size_t tenths : {1, 3, 6, 9}) {
      fuzz::LoadFontBytes(std::vector<uint8_t>(font.begin(), font.begin() + font.size() * tenths / 10));
    }
    for (int round = 0; round < 4; ++round) {
      std::vector<uint8_t> bent = font;
      for (int bit = 0; bit < 64; ++bit) bent[random() % bent.size()] ^= uint8_t(1u << (random() % 8));
      fuzz::LoadFontBytes(bent);
    }
  }
}

}  // namespace
}  // namespace calligo
