// The font index seen from inside one process: what it lets a request skip.
// Each case runs in a child process, so that it starts as a host does, with
// neither fontconfig nor the registry started.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text/font_reload.h"
#include "text_support.h"

namespace calligo::platform::testing {
namespace {

namespace fs = std::filesystem;

// Runs `body` in a child process; its result is the child's exit code.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Lays `text` out in `family` and draws it: 0 when it draws ink and
// fontconfig never started, 1 when it draws ink and fontconfig started, 2
// when it draws nothing.
int Draw(std::u16string_view family, int32_t style, std::u16string_view text) {
  const FontFamily f = FontFamily::FromName(family);
  Path p(FillMode::Winding);
  if (!f.IsValid() || p.AddString(text, f, style, 40, {}, Format(0)) != Status::Ok ||
      !(p.ControlBounds().width > 0)) {
    return 2;
  }
  return detail::FontconfigStarted() ? 1 : 0;
}

TEST(FontIndexTest, RequestsTheIndexAnswersNeverStartFontconfig) {
  calligo::testing::PinTestFonts();
  // The children must start as a host does; ctest runs every test alone.
  if (detail::FontconfigStarted()) GTEST_SKIP() << "fontconfig started by an earlier test";
  const fs::path cache = fs::temp_directory_path() / ("calligo-index-" + std::to_string(getpid()));
  fs::remove_all(cache);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);

  // No index yet: fontconfig answers, and the index is written.
  EXPECT_EQ(InChild([] { return Draw(u"黑体", FontStyleRegular, u"你好 Hello"); }), 1);
  ASSERT_TRUE(fs::is_directory(cache / "calligo"));
  EXPECT_EQ(std::distance(fs::directory_iterator(cache / "calligo"), fs::directory_iterator{}), 1);

  struct Case {
    const char* what;
    std::u16string_view family;
    int32_t style;
    std::u16string_view text;
    int expect;
  } cases[] = {
      {"known family and style, every character in the face", u"黑体", FontStyleRegular,
       u"你好 Hello", 0},
      {"a style not seen before", u"黑体", FontStyleBold, u"你好", 1},
      {"that style, now known", u"黑体", FontStyleBold, u"好你", 0},
      {"a character the face lacks needs the fallback", u"黑体", FontStyleRegular, u"你ა", 1},
      {"a family not seen before", u"Liberation Sans", FontStyleRegular, u"Hello", 1},
      {"that family, now known, by another spelling", u"liberation SANS", FontStyleRegular,
       u"olleH", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(InChild([&] { return Draw(c.family, c.style, c.text); }), c.expect);
  }

  // With CALLIGO_FONT_DIRS there is no index: fontconfig always answers.
  setenv("CALLIGO_FONT_DIRS", "/nonexistent", 1);
  EXPECT_EQ(InChild([] { return Draw(u"黑体", FontStyleRegular, u"你好 Hello"); }), 1);
  unsetenv("CALLIGO_FONT_DIRS");
  fs::remove_all(cache);
}

std::vector<fs::path> Files(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The index of a process that asks for thousands of names no font has
// stays small, and once it holds as many misses as it keeps, asking for
// more, or again for a known family, does not rewrite it.
TEST(FontIndexTest, MissesAreCappedAndUnchangedAnswersNotRewritten) {
  calligo::testing::PinTestFonts();
  if (detail::FontconfigStarted()) GTEST_SKIP() << "fontconfig started by an earlier test";
  const fs::path cache = fs::temp_directory_path() / ("calligo-misses-" + std::to_string(getpid()));
  fs::remove_all(cache);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  auto ask = [](int from, int to) {
    return [=] {
      int found = 0;
      for (int i = from; i < to; ++i) {
        const std::string name = "Missing Family " + std::to_string(i);
        found += FontFamily::FromName(std::u16string(name.begin(), name.end())).IsValid();
      }
      found += !FontFamily::FromName(u"DejaVu Sans").IsValid();
      return found;
    };
  };
  ASSERT_EQ(InChild(ask(0, 1000)), 0);
  const std::vector<fs::path> files = Files(cache / "calligo");
  ASSERT_EQ(files.size(), 1u);
  const fs::path index = files[0];
  std::string text;
  {
    std::ifstream in(index);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  size_t misses = 0;
  for (size_t at = 0; (at = text.find("\nfamily\t", at)) != std::string::npos; ++at) {
    const size_t end = text.find('\n', at + 1);
    misses += text[end - 1] == '\t';  // an empty spelling ends the line
  }
  EXPECT_GT(misses, 0u);
  EXPECT_LE(misses, 64u);
  EXPECT_LT(fs::file_size(index), 64u << 10);

  struct stat before {};
  ASSERT_EQ(stat(index.c_str(), &before), 0);
  ASSERT_EQ(InChild(ask(1000, 1300)), 0);  // new misses, a known family
  ASSERT_EQ(InChild(ask(0, 10)), 0);       // remembered misses
  struct stat after {};
  ASSERT_EQ(stat(index.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the index was rewritten";
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  fs::remove_all(cache);
}

// Every substitution table in force gets an index file of its own; the
// files of other tables do not pile up: those not written for long go, and
// only a few of the rest stay. Temporary files left by dead writers go too.
TEST(FontIndexTest, IndexFilesOfOtherSettingsArePruned) {
  calligo::testing::PinTestFonts();
  if (detail::FontconfigStarted()) GTEST_SKIP() << "fontconfig started by an earlier test";
  const fs::path cache = fs::temp_directory_path() / ("calligo-prune-" + std::to_string(getpid()));
  fs::remove_all(cache);
  fs::create_directories(cache / "calligo");
  fs::permissions(cache / "calligo", fs::perms::owner_all);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  const fs::path old = cache / "calligo" / "fonts-00000000000000aa.index";
  const fs::path oldTemp = cache / "calligo" / "fonts-00000000000000bb.index.tmp-1-2";
  const fs::path freshTemp = cache / "calligo" / "fonts-00000000000000cc.index.tmp-1-2";
  const fs::path unrelated = cache / "calligo" / "notes.txt";
  for (const fs::path& p : {old, oldTemp, freshTemp, unrelated}) std::ofstream(p) << "x";
  const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 60);
  fs::last_write_time(old, longAgo);
  fs::last_write_time(oldTemp, longAgo);

  for (int i = 0; i < 12; ++i) {
    setenv("CALLIGO_FONT_SUBSTITUTES", ("Table " + std::to_string(i) + "=DejaVu Sans").c_str(), 1);
    ASSERT_EQ(InChild([] { return FontFamily::FromName(u"DejaVu Serif").IsValid() ? 0 : 1; }), 0);
  }
  unsetenv("CALLIGO_FONT_SUBSTITUTES");
  const std::vector<fs::path> files = Files(cache / "calligo");
  const auto count = std::count_if(files.begin(), files.end(), [](const fs::path& p) {
    return p.extension() == ".index";
  });
  EXPECT_EQ(count, 8);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_FALSE(fs::exists(oldTemp));
  EXPECT_TRUE(fs::exists(freshTemp)) << "a writer may still be writing it";
  EXPECT_TRUE(fs::exists(unrelated));
  fs::remove_all(cache);
}

}  // namespace
}  // namespace calligo::platform::testing
