// Family lookup: installed names, case, substitution (built in and from the
// environment), extra font folders, and the faces each style draws with.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/font_file.h"
#include "platform/text/font_reload.h"
#include "support/scoped_env.h"
#include "text_support.h"

namespace calligo::platform::testing {
namespace {

// Readable names in failure traces.
std::string Utf8(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += "\\u";
      out += std::to_string(static_cast<int>(c));
    }
  }
  return out;
}

class FontFamilyTest : public ::testing::Test {
 protected:
  void SetUp() override { UsePinnedFonts(); }
};

TEST_F(FontFamilyTest, ResolvesNamesToInstalledFamilies) {
  struct Case {
    std::u16string_view request;
    std::u16string_view installed;  // empty: not found
  } cases[] = {
      {u"DejaVu Sans", u"DejaVu Sans"},
      {u"dejavu SANS", u"DejaVu Sans"},
      {u"DejaVu Sans Condensed", u"DejaVu Sans Condensed"},  // a font's second family name
      {u"Noto Sans CJK SC", u"Noto Sans CJK SC"},
      {u"黑体", u"Noto Sans CJK SC"},
      {u"宋体", u"Noto Serif CJK SC"},
      {u"microsoft yahei", u"Noto Sans CJK SC"},
      {u"Arial", u"Liberation Sans"},
      {u"Times New Roman", u"Liberation Serif"},
      {u"Courier New", u"Liberation Mono"},
      {u"DejaVuSans", u""},  // blanks count
      {u"DejaVu", u""},      // no prefix matching
      {u"No Such Family", u""},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.request));
    const FontFamily f = FontFamily::FromName(c.request);
    EXPECT_EQ(f.IsValid(), !c.installed.empty());
    EXPECT_EQ(f.Name(), c.installed);
    EXPECT_EQ(f.LastStatus(), c.installed.empty() ? Status::FontFamilyNotFound : Status::Ok);
  }
  // Resolved once per process: the same name gives the same family data.
  EXPECT_EQ(FontFamily::FromName(u"Arial").Data(), FontFamily::FromName(u"ARIAL").Data());
}

TEST_F(FontFamilyTest, ListsFamiliesAndSubstitutes) {
  const auto families = InstalledFamilies();
  EXPECT_NE(std::find(families.begin(), families.end(), u"DejaVu Sans"), families.end());
  EXPECT_NE(std::find(families.begin(), families.end(), u"Noto Sans CJK SC"), families.end());

  const auto table = SubstitutionTable();
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table.front().name, u"黑体");
  EXPECT_EQ(table.front().resolved, u"Noto Sans CJK SC");
}

TEST_F(FontFamilyTest, InvalidFontsAreRefused) {
  const FontFamily family = FontFamily::FromName(u"DejaVu Sans");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float em : {0.0f, -3.0f, nan, inf, 1e7f, 65537.0f}) {
    SCOPED_TRACE(em);
    const Font font(family, em, FontStyleRegular);
    EXPECT_FALSE(font.IsValid());
    EXPECT_EQ(font.LastStatus(), Status::InvalidParameter);
  }
  EXPECT_TRUE(Font(family, 65536.0f, FontStyleBold).IsValid());
  const Font noFamily(FontFamily{}, 12, FontStyleRegular);
  EXPECT_FALSE(noFamily.IsValid());
  EXPECT_EQ(noFamily.LastStatus(), Status::FontFamilyNotFound);
}

// Sets environment variables for one test and reads the font settings anew;
// restores both afterwards.
class ScopedFontEnvironment {
 public:
  using Vars = std::vector<std::pair<const char*, std::string>>;
  explicit ScopedFontEnvironment(const Vars& vars) {
    for (auto& [name, value] : vars) env_.Set(name, value);
    detail::ReloadFontConfiguration();
  }
  ~ScopedFontEnvironment() {
    env_.Restore();
    detail::ReloadFontConfiguration();
  }

 private:
  calligo::testing::ScopedEnv env_;
};

TEST_F(FontFamilyTest, SubstitutesFromTheEnvironmentComeFirst) {
  const FontFamily before = FontFamily::FromName(u"Arial");
  {
    ScopedFontEnvironment env(ScopedFontEnvironment::Vars{{"CALLIGO_FONT_SUBSTITUTES",
                                " Arial = Missing Family , DejaVu Serif ; 小标宋=Noto Serif CJK SC;"
                                "broken;=x;Nothing=Missing"}});
    struct Case {
      std::u16string_view request;
      std::u16string_view installed;
    } cases[] = {
        {u"arial", u"DejaVu Serif"},  // replaces the built-in entry; first installed wins
        {u"小标宋", u"Noto Serif CJK SC"},
        {u"Nothing", u""},
        {u"broken", u""},
        {u"黑体", u"Noto Sans CJK SC"},  // built-in entries stay
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(Utf8(c.request));
      EXPECT_EQ(FontFamily::FromName(c.request).Name(), c.installed);
    }
    const auto table = SubstitutionTable();
    ASSERT_GE(table.size(), 3u);
    EXPECT_EQ(table[0].name, u"Arial");
    EXPECT_EQ(table[0].resolved, u"DejaVu Serif");
    EXPECT_EQ(table[1].name, u"小标宋");
    EXPECT_EQ(table[2].name, u"Nothing");
    EXPECT_EQ(table[2].resolved, u"");
    EXPECT_EQ(std::count_if(table.begin(), table.end(),
                            [](const FamilySubstitute& s) { return s.name == u"Arial"; }),
              1);
  }
  EXPECT_EQ(FontFamily::FromName(u"Arial").Name(), u"Liberation Sans");
  EXPECT_EQ(before.Name(), u"Liberation Sans");  // earlier handles stay usable
}

TEST_F(FontFamilyTest, ExtraFontFolderFromTheEnvironment) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("calligo-text-fonts-" + std::to_string(getpid()));
  fs::create_directories(dir / "fonts");
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                dir / "fonts" / "DejaVuSansMono.ttf", fs::copy_options::overwrite_existing);
  // A configuration without the DejaVu folder.
  {
    std::ofstream conf(dir / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
            "  <dir>/usr/share/fonts/truetype/liberation2</dir>\n"
            "  <cachedir>"
         << (dir / "cache").string() << "</cachedir>\n</fontconfig>\n";
  }
  {
    ScopedFontEnvironment env(ScopedFontEnvironment::Vars{{"FONTCONFIG_FILE", (dir / "fonts.conf").string()}});
    EXPECT_FALSE(FontFamily::FromName(u"DejaVu Sans Mono").IsValid());
    EXPECT_EQ(FontFamily::FromName(u"Courier New").Name(), u"Liberation Mono");
  }
  {
    ScopedFontEnvironment env(ScopedFontEnvironment::Vars{{"FONTCONFIG_FILE", (dir / "fonts.conf").string()},
                               {"CALLIGO_FONT_DIRS", "/nonexistent:" + (dir / "fonts").string()}});
    const FontFamily mono = FontFamily::FromName(u"DejaVu Sans Mono");
    ASSERT_TRUE(mono.IsValid());
    EXPECT_EQ(mono.Name(), u"DejaVu Sans Mono");
    EXPECT_FALSE(Ink(u"M", mono, FontStyleRegular, 20, {}, Format(0)).width <= 0);
  }
  fs::remove_all(dir);
}

// Generic names mean what fontconfig's configuration makes of them; system-ui
// only where the configuration says anything about it.
TEST_F(FontFamilyTest, GenericNamesResolveAsFontconfigMatchesThem) {
  {
    ScopedFontEnvironment env(ScopedFontEnvironment::Vars{
        {"FONTCONFIG_FILE", std::string(CALLIGO_TEST_DATA) + "/fixtures/fonts-generic.conf"}});
    struct Case {
      std::u16string_view request;
      std::u16string_view installed;
    } cases[] = {
        {u"sans-serif", u"Liberation Sans"},
        {u"serif", u"Liberation Serif"},
        {u"monospace", u"DejaVu Sans Mono"},
        {u"MonoSpace", u"DejaVu Sans Mono"},
        {u" serif ", u"Liberation Serif"},
        {u"system-ui", u"Noto Sans CJK SC"},
        {u"cursive", u""},  // not one of the generic names served
        {u"sans", u""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(Utf8(c.request));
      EXPECT_EQ(FontFamily::FromName(c.request).Name(), c.installed);
    }
  }
  // The pinned configuration has no rules: fontconfig still matches the
  // three classic names with some installed family, and knows nothing of
  // system-ui.
  for (std::u16string_view name : {u"sans-serif", u"serif", u"monospace"}) {
    SCOPED_TRACE(Utf8(name));
    EXPECT_TRUE(FontFamily::FromName(name).IsValid());
  }
  EXPECT_FALSE(FontFamily::FromName(u"system-ui").IsValid());
}

// CALLIGO_FONT_FILES adds exactly the files it names: a font beside one of
// them stays unknown. The family a file gives is read without fontconfig's
// list, and anything that is not a regular font file is refused without
// blocking.
TEST_F(FontFamilyTest, ExtraFontFilesFromTheEnvironment) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("calligo-font-files-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "fonts");
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", dir / "fonts" / "Mono.ttf");
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", dir / "fonts" / "Neighbour.ttf");
  {
    std::ofstream conf(dir / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
            "  <dir>/usr/share/fonts/truetype/liberation2</dir>\n"
            "  <cachedir>"
         << (dir / "cache").string() << "</cachedir>\n</fontconfig>\n";
  }
  {
    ScopedFontEnvironment env(ScopedFontEnvironment::Vars{
        {"FONTCONFIG_FILE", (dir / "fonts.conf").string()},
        {"CALLIGO_FONT_FILES", "/nonexistent.ttf:" + (dir / "fonts" / "Mono.ttf").string()}});
    const FontFamily mono = FontFamily::FromName(u"DejaVu Sans Mono");
    ASSERT_TRUE(mono.IsValid());
    EXPECT_FALSE(Ink(u"M", mono, FontStyleRegular, 20, {}, Format(0)).width <= 0);
    EXPECT_FALSE(FontFamily::FromName(u"DejaVu Serif").IsValid()) << "the neighbour was added";
  }

  ASSERT_EQ(mkfifo((dir / "fifo.ttf").c_str(), 0600), 0);
  fs::create_symlink(dir / "fonts" / "Mono.ttf", dir / "link.ttf");
  { std::ofstream(dir / "fake.ttf") << "this is not a font"; }
  struct Case {
    fs::path file;
    const char* family;  // null: refused
    const char* why;
  } cases[] = {
      {dir / "fonts" / "Mono.ttf", "DejaVu Sans Mono", ""},
      {dir / "link.ttf", "DejaVu Sans Mono", ""},
      {dir / "fifo.ttf", nullptr, "not a regular file"},
      {dir / "fonts", nullptr, "not a regular file"},
      {dir / "absent.ttf", nullptr, "not a regular file"},
      {dir / "fake.ttf", nullptr, "not a font file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    std::string why;
    const std::optional<std::string> family = FontFileFamily(c.file.string(), why);
    EXPECT_EQ(family.value_or("(refused)"), c.family != nullptr ? c.family : "(refused)");
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  fs::remove_all(dir);
}

TEST_F(FontFamilyTest, StylesPickFacesOrSynthesize) {
  // DejaVu Sans has a bold face: its advances differ from the regular face's.
  // DejaVu Math TeX Gyre has none: bold is synthesized, advances stay and the
  // ink grows. Noto Sans CJK SC has no italic: it is slanted.
  const Font regular(FontFamily::FromName(u"DejaVu Sans"), 100, FontStyleRegular);
  const Font bold(FontFamily::FromName(u"DejaVu Sans"), 100, FontStyleBold);
  EXPECT_GT(Measure(u"mmmm", bold, {}, Format(0)).width,
            Measure(u"mmmm", regular, {}, Format(0)).width + 10);

  const FontFamily math = FontFamily::FromName(u"DejaVu Math TeX Gyre");
  ASSERT_TRUE(math.IsValid());
  const Font mathRegular(math, 100, FontStyleRegular);
  const Font mathBold(math, 100, FontStyleBold);
  EXPECT_FLOAT_EQ(Measure(u"l", mathBold, {}, Format(0)).width,
                  Measure(u"l", mathRegular, {}, Format(0)).width);
  const RectF thin = Ink(u"l", math, FontStyleRegular, 100, {}, Format(0));
  const RectF thick = Ink(u"l", math, FontStyleBold, 100, {}, Format(0));
  EXPECT_NEAR(thick.width - thin.width, 100.0f / 24, 0.5f);
  EXPECT_NEAR(thick.x + thick.width / 2, thin.x + thin.width / 2, 0.5f);  // stays centred

  const FontFamily cjk = FontFamily::FromName(u"Noto Sans CJK SC");
  const RectF upright = Ink(u"I", cjk, FontStyleRegular, 100, {}, Format(0));
  const RectF slanted = Ink(u"I", cjk, FontStyleItalic, 100, {}, Format(0));
  // A vertical stem leans right by tan 12° of its height.
  EXPECT_NEAR(slanted.width - upright.width, upright.height * 0.2126f, 1.0f);
  EXPECT_FLOAT_EQ(slanted.height, upright.height);
  const RectF both = Ink(u"I", cjk, FontStyleBoldItalic, 100, {}, Format(0));
  EXPECT_GT(both.width, slanted.width + 5);  // the bold face, slanted
}

// Desktop configurations mark the match of a roman face for an italic
// request as oblique, and of a light face for a bold request as bold: the
// face must be judged by its own style, so that it is still slanted and
// emboldened. The synthesized style is asked for before the plain one, so no
// face loaded for a plain request is reused.
TEST_F(FontFamilyTest, SynthesizesStylesWhateverTheMatchStates) {
  ScopedFontEnvironment env(ScopedFontEnvironment::Vars{
      {"FONTCONFIG_FILE", std::string(CALLIGO_TEST_DATA) + "/fixtures/fonts-synthetic.conf"}});
  constexpr float kEm = 100;
  constexpr float kShear = 0.2126f;  // tan 12°
  struct Case {
    std::u16string_view family;
    int32_t style;
    float grows;  // by what emboldening widens (and heightens) the stem, pixels
    bool slants;
  } cases[] = {
      {u"Noto Sans CJK SC", FontStyleItalic, 0, true},
      {u"DejaVu Math TeX Gyre", FontStyleBold, kEm / 24, false},
      {u"DejaVu Math TeX Gyre", FontStyleBoldItalic, kEm / 24, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.family) + " style " + std::to_string(c.style));
    const FontFamily family = FontFamily::FromName(c.family);
    ASSERT_TRUE(family.IsValid());
    // A vertical stem: the slant moves its top right by tan 12° of its
    // height; emboldening widens it by em/24 and keeps it centred.
    const RectF styled = Ink(u"I", family, c.style, kEm, {}, Format(0));
    const RectF plain = Ink(u"I", family, FontStyleRegular, kEm, {}, Format(0));
    const float shift = c.slants ? styled.height * kShear : 0;
    EXPECT_NEAR(styled.width - plain.width, shift + c.grows, 1.0f);
    EXPECT_NEAR(styled.height - plain.height, c.grows, 1.0f);
    // Advances and cells do not change: measuring gives the same boxes.
    EXPECT_EQ(Show(Measure(u"I I", Font(family, kEm, c.style), {}, Format(0))),
              Show(Measure(u"I I", Font(family, kEm, FontStyleRegular), {}, Format(0))));
  }
}

TEST_F(FontFamilyTest, MissingCharactersComeFromTheFallback) {
  // DejaVu Sans has no ideographs: 我 is drawn and measured with a CJK face,
  // one em wide, on DejaVu's line.
  const FontFamily dejavu = FontFamily::FromName(u"DejaVu Sans");
  const Font font(dejavu, 50, FontStyleRegular);
  const auto boxes = UnitBoxes(u"a我b", font, {}, Format(0));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_FLOAT_EQ(boxes[1].width, 50);
  EXPECT_FLOAT_EQ(boxes[1].height, boxes[0].height);
  const RectF ink = Ink(u"我", dejavu, FontStyleRegular, 50, {}, Format(0));
  EXPECT_GT(ink.width, 40);
  EXPECT_LT(ink.width, 50);
}

}  // namespace
}  // namespace calligo::platform::testing
