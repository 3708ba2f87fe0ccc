// The font index seen from inside one process: what it lets a request skip.
// Each case runs in a child process, so that it starts as a host does, with
// neither fontconfig nor the registry started.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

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

}  // namespace
}  // namespace calligo::platform::testing
