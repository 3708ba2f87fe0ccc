// Font files that hurt, through the real host on real shared memory: a font
// that fontconfig lists but that cannot be loaded for shaping, and entries of
// a CALLIGO_FONT_DIRS folder that are not files at all. Each must leave the
// picture exactly as it is without them.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/reply.h"
#include "client/request.h"
#include "client/shared_block.h"
#include "client/stream_writer.h"
#include "hostile/host_launch.h"
#include "support/blocks.h"
#include "support/pinned_fonts.h"
#include "support/requests.h"
#include "support/scoped_env.h"

namespace calligo::hostile {
namespace {

namespace fs = std::filesystem;
using client::Image;
using client::Request;

constexpr size_t kBlockBytes = size_t{32} << 20;
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

class TempDir {
 public:
  explicit TempDir(const std::string& tag)
      : path_(fs::temp_directory_path() /
              ("calligo-" + tag + "-" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

using calligo::testing::ScopedEnv;  // for the hosts this test starts

std::vector<uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// A copy of a pinned font whose `maxp` version word reads 0x00050000: FreeType,
// and so fontconfig, still reads the file, but the shaping library finds no
// glyphs in it.
std::vector<uint8_t> FontWithBrokenMaxp(const fs::path& file) {
  std::vector<uint8_t> font = ReadBytes(file);
  EXPECT_GT(font.size(), 12u);
  const size_t tables = size_t{font[4]} << 8 | font[5];
  for (size_t i = 0; i < tables && 12 + 16 * (i + 1) <= font.size(); ++i) {
    const size_t record = 12 + 16 * i;
    if (std::memcmp(&font[record], "maxp", 4) == 0) {
      const size_t at = Be32(font, record + 8);
      EXPECT_LE(at + 4, font.size());
      const uint8_t version[4] = {0x00, 0x05, 0x00, 0x00};
      std::memcpy(&font[at], version, 4);
      return font;
    }
  }
  ADD_FAILURE() << "no maxp table in " << file;
  return font;
}

// A configuration of the pinned fonts without the DejaVu folder, so that a
// DejaVu file in an extra folder is the only one of its family.
fs::path ConfigWithoutDejaVu(const fs::path& dir) {
  const fs::path conf = dir / "fonts.conf";
  std::ofstream out(conf);
  out << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
         "  <dir>/usr/share/fonts/opentype/noto</dir>\n"
         "  <dir>/usr/share/fonts/truetype/liberation2</dir>\n"
         "  <cachedir>"
      << (dir / "fc-cache").string() << "</cachedir>\n</fontconfig>\n";
  return conf;
}

struct Served {
  HostEnd end;
  std::optional<Image> image;
  double ms = 0;
};

Served Serve(const Request& request) {
  const std::vector<uint8_t> stream = client::EncodeRequest(request);
  std::optional<client::SharedBlock> block = testing::BlockWithStream(stream, kBlockBytes);
  EXPECT_TRUE(block);
  if (!block) return {};
  std::span<uint8_t> bytes = block->Bytes();
  Served out;
  const auto start = std::chrono::steady_clock::now();
  out.end = RunHostLimited({block->Name()}, -1, kBlockBytes);
  out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(out.end.ending, Ending::Exited) << "signal or exit code " << out.end.code;
  EXPECT_EQ(out.end.code, 0);
  out.image = client::DecodeReply(bytes);
  EXPECT_TRUE(out.image) << "no reply";
  return out;
}

Request TextIn(std::u16string text, std::u16string family, bool bold, bool italic) {
  Request r = testing::TextRequest(std::move(text), std::move(family), 48, 8);
  r.fontInfo.italic = italic ? 1 : 0;
  r.fontInfo.bold = bold ? 1 : 0;
  r.styleInfo.face.paint.color = 0xFF202020;
  r.styleInfo.stroke.paint = {1, 0xFFFF0000, 0, 0, 10, {}};
  return r;
}

void ExpectSamePicture(const Served& got, const Served& want) {
  ASSERT_TRUE(got.image && want.image);
  EXPECT_EQ(got.image->width, want.image->width);
  EXPECT_EQ(got.image->height, want.image->height);
  EXPECT_TRUE(got.image->pixels == want.image->pixels) << "pictures differ";
}

// A DejaVu Sans that loads in fontconfig but not for shaping, in an extra
// font folder: every request draws exactly what it draws when that file is
// not there at all, as for a missing family or a font without the character.
TEST(FontFilesTest, FontThatCannotBeShapedIsAMissingFont) {
  calligo::testing::PinTestFonts();
  TempDir dir("broken-font");
  fs::create_directories(dir.Path() / "fonts");
  WriteBytes(dir.Path() / "fonts" / "DejaVuSans.ttf", FontWithBrokenMaxp(kDejaVu / "DejaVuSans.ttf"));
  ScopedEnv env;
  env.Set("FONTCONFIG_FILE", ConfigWithoutDejaVu(dir.Path()).string());
  env.Set("XDG_CACHE_HOME", (dir.Path() / "cache").string());

  struct Case {
    const char* name;
    Request request;
  } cases[] = {
      {"regular", TextIn(u"Hello 你好", u"DejaVu Sans", false, false)},
      {"bold", TextIn(u"Hello 你好", u"DejaVu Sans", true, false)},
      {"italic", TextIn(u"Hello 你好", u"DejaVu Sans", false, true)},
      {"bold italic", TextIn(u"Hello", u"DejaVu Sans", true, true)},
      // Georgian letters: only DejaVu Sans has them, so both fall back to it.
      {"two characters falling back", TextIn(u"აბ 你好", u"Noto Sans CJK SC", false, false)},
      {"two characters falling back, bold", TextIn(u"აბ", u"Liberation Sans", true, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.Unset("CALLIGO_FONT_DIRS");
    const Served without = Serve(c.request);
    env.Set("CALLIGO_FONT_DIRS", (dir.Path() / "fonts").string());
    const Served with = Serve(c.request);
    std::cout << "[ measured ] " << c.name << ": " << with.ms << " ms with the broken font, "
              << without.ms << " ms without\n";
    ExpectSamePicture(with, without);
  }
}

// Entries of a font folder that opening could block on or act upon are never
// opened: the request renders as if they were not there, fonts in nested
// folders included.
TEST(FontFilesTest, FolderEntriesThatAreNotFilesAreSkipped) {
  calligo::testing::PinTestFonts();
  TempDir dir("font-dir-entries");
  const fs::path fonts = dir.Path() / "fonts";
  fs::create_directories(fonts / "nested");
  fs::copy_file(kDejaVu / "DejaVuSansMono.ttf", fonts / "nested" / "DejaVuSansMono.ttf");
  ScopedEnv env;
  env.Set("FONTCONFIG_FILE", ConfigWithoutDejaVu(dir.Path()).string());
  env.Set("XDG_CACHE_HOME", (dir.Path() / "cache").string());
  env.Set("CALLIGO_FONT_DIRS", fonts.string());
  const Request request = TextIn(u"Mono 你好", u"DejaVu Sans Mono", false, false);
  const Served plain = Serve(request);

  ASSERT_EQ(mkfifo((fonts / "evil.ttf").c_str(), 0600), 0);
  fs::create_symlink(fonts / "evil.ttf", fonts / "nested" / "link-to-fifo.otf");
  // A socket: opening it fails rather than blocks, but it is no font either.
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = (fonts / "socket.ttf").string();
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sockPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  const Served hostile = Serve(request);
  close(sock);
  std::cout << "[ measured ] folder with a FIFO: " << hostile.ms << " ms, without: " << plain.ms
            << " ms\n";
  ExpectSamePicture(hostile, plain);
  // The font in the nested folder was found: not the default family's face.
  const Served fallback = Serve(TextIn(u"Mono 你好", u"No Such Family", false, false));
  ASSERT_TRUE(fallback.image && plain.image);
  EXPECT_FALSE(fallback.image->pixels == plain.image->pixels);
}

// The horizontal centre of the ink in row `y`, weighted by alpha; -1 when
// the row has none.
double InkCentre(const Image& image, int32_t y) {
  double sum = 0, weight = 0;
  for (int32_t x = 0; x < image.width; ++x) {
    const double a = image.At(x, y) >> 24;
    sum += a * x;
    weight += a;
  }
  return weight > 0 ? sum / weight : -1;
}

// Synthesized styles through the whole road, under a configuration that
// marks the matches of missing styles as already styled (as desktop ones
// do): the stem of an "I" leans by tan 12° of its height when slanted, and
// grows by 1/24 em when emboldened, in character mode and whole-text mode.
TEST(FontFilesTest, SynthesizedStylesReachThePicture) {
  calligo::testing::PinTestFonts();
  TempDir dir("synthetic-styles");
  ScopedEnv env;
  env.Set("FONTCONFIG_FILE", std::string(CALLIGO_TEST_DATA) + "/fixtures/fonts-synthetic.conf");
  env.Set("XDG_CACHE_HOME", (dir.Path() / "cache").string());
  constexpr int32_t kEm = 200;
  for (int32_t wholeText : {0, 1}) {
    SCOPED_TRACE(wholeText ? "whole-text mode" : "character mode");
    auto stem = [&](std::u16string family, bool bold, bool italic) {
      Request r = TextIn(u"I", std::move(family), bold, italic);
      r.fontInfo.size = kEm;
      r.styleInfo.stroke.paint.enabled = 0;
      r.layoutInfo.wholeText = wholeText;
      return Serve(r);
    };
    struct Ink {
      int32_t top = -1, bottom = -1;
      double lean = 0;   // centre of the bottom row minus centre of the top row
      double width = 0;  // inked pixels of the middle row
    };
    auto measure = [](const Served& s) {
      Ink ink;
      if (!s.image) return ink;
      // The last row holds the reply's end marker, and the margin keeps it inkless.
      for (int32_t y = 0; y + 1 < s.image->height; ++y) {
        if (InkCentre(*s.image, y) < 0) continue;
        if (ink.top < 0) ink.top = y;
        ink.bottom = y;
      }
      if (ink.top < 0) return ink;
      // Rows two pixels inside the ends, clear of the anti-aliased edges.
      ink.lean = InkCentre(*s.image, ink.top + 2) - InkCentre(*s.image, ink.bottom - 2);
      const int32_t mid = (ink.top + ink.bottom) / 2;
      for (int32_t x = 0; x < s.image->width; ++x) ink.width += (s.image->At(x, mid) >> 24) / 255.0;
      return ink;
    };
    const Ink upright = measure(stem(u"Noto Sans CJK SC", false, false));
    const Ink slanted = measure(stem(u"Noto Sans CJK SC", false, true));
    ASSERT_GT(upright.bottom, upright.top);
    EXPECT_NEAR(upright.lean, 0, 0.5);
    EXPECT_NEAR(slanted.lean, 0.2126 * (slanted.bottom - slanted.top - 4), 1.5);
    const Ink regular = measure(stem(u"DejaVu Math TeX Gyre", false, false));
    const Ink bold = measure(stem(u"DejaVu Math TeX Gyre", true, false));
    EXPECT_NEAR(bold.width - regular.width, kEm / 24.0, 1.0);
  }
}

std::vector<fs::path> IndexFiles(const fs::path& cache) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(cache / "calligo", ec)) files.push_back(e.path());
  return files;
}

std::string ReadText(const fs::path& file) {
  const std::vector<uint8_t> bytes = ReadBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const fs::path& file, const std::string& text) {
  WriteBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
}

// An index as a planter would bend it: every face entry names `file`, with
// the stamp that file has now, so that only where it lies can give it away.
std::string FacesAt(const std::string& index, const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(stat(file.c_str(), &st), 0);
  std::string hex;
  for (unsigned char c : file.string()) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  const std::string stamp = std::to_string(int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec) +
                            "\t" + std::to_string(S_ISREG(st.st_mode) ? st.st_size : 0);
  std::string bent;
  size_t start = 0, faces = 0;
  while (start < index.size()) {
    const size_t nl = index.find('\n', start);
    std::string line = index.substr(start, nl - start);
    if (line.rfind("face\t", 0) == 0) {
      std::vector<std::string> f;
      for (size_t a = 0, b; a <= line.size(); a = b + 1) {
        b = line.find('\t', a);
        if (b == std::string::npos) b = line.size();
        f.push_back(line.substr(a, b - a));
      }
      EXPECT_EQ(f.size(), 7u);
      if (f.size() == 7) line = f[0] + "\t" + f[1] + "\t" + f[2] + "\t" + hex + "\t0\t" + stamp;
      ++faces;
    }
    bent += line + "\n";
    start = nl + 1;
  }
  EXPECT_GT(faces, 0u) << "the index names no face";
  return bent;
}

// The font index is a cache: with no index, a good one, a corrupt one or a
// stale one, every request draws the same picture, and a bad index is
// replaced by a good one.
TEST(FontIndexTest, PicturesDoNotDependOnTheIndex) {
  calligo::testing::PinTestFonts();
  TempDir dir("font-index");
  const fs::path cache = dir.Path() / "cache";
  const fs::path extra = dir.Path() / "extra";
  fs::create_directories(extra);
  {
    std::ofstream conf(dir.Path() / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
            "  <dir>/usr/share/fonts/opentype/noto</dir>\n"
            "  <dir>/usr/share/fonts/truetype/liberation2</dir>\n"
            "  <dir>" << extra.string() << "</dir>\n"
            "  <cachedir>" << (dir.Path() / "fc-cache").string() << "</cachedir>\n</fontconfig>\n";
  }
  ScopedEnv env;
  env.Set("FONTCONFIG_FILE", (dir.Path() / "fonts.conf").string());
  env.Set("XDG_CACHE_HOME", cache.string());
  env.Unset("CALLIGO_FONT_DIRS");

  const Request requests[] = {
      TextIn(u"你好，世界！Hello", u"黑体", false, false),
      TextIn(u"Ag 字ა", u"Arial", true, true),  // substitute, own bold italic face, fallback
      TextIn(u"Mono 字", u"DejaVu Sans Mono", false, true),  // not installed yet
  };
  std::vector<Served> fresh;
  for (const Request& r : requests) fresh.push_back(Serve(r));
  std::vector<fs::path> files = IndexFiles(cache);
  ASSERT_EQ(files.size(), 1u) << "the first requests write one index";
  const fs::path index = files[0];
  const std::vector<uint8_t> good = ReadBytes(index);
  ASSERT_FALSE(good.empty());

  auto expectSamePictures = [&](const char* what) {
    SCOPED_TRACE(what);
    for (size_t i = 0; i < std::size(requests); ++i) ExpectSamePicture(Serve(requests[i]), fresh[i]);
  };
  expectSamePictures("with the index");

  std::vector<uint8_t> otherVersion = good;
  otherVersion[std::string_view("calligo-font-index\t").size()] = '9';
  std::vector<uint8_t> garbage(good.size());
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 7919 >> 3);
  std::vector<uint8_t> badFile = good;  // a face entry naming a file that is not there
  const std::string fileHex = "2f7573722f7368617265";  // "/usr/share", hex
  auto at = std::search(badFile.begin(), badFile.end(), fileHex.begin(), fileHex.end());
  if (at != badFile.end()) *(at + 1) = 'e';
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } corrupt[] = {
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"one line short", std::vector<uint8_t>(good.begin(), good.end() - 6)},
      {"garbage", garbage},
      {"another version", otherVersion},
      {"a path changed", badFile},
      {"empty", {}},
  };
  for (const auto& c : corrupt) {
    WriteBytes(index, c.bytes);
    expectSamePictures(c.what);
    EXPECT_TRUE(ReadBytes(index) == good) << c.what << ": the index is not rewritten";
  }
  // Face entries naming a FIFO, with its very stamp: never opened.
  {
    const fs::path fifo = dir.Path() / "face.ttf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteText(index, FacesAt(std::string(good.begin(), good.end()), fifo));
    expectSamePictures("faces named by the index are FIFOs");
  }
  // Not a file at all: read without blocking, ignored, replaced.
  fs::remove(index);
  ASSERT_EQ(mkfifo(index.c_str(), 0600), 0);
  expectSamePictures("a FIFO in its place");
  EXPECT_TRUE(fs::is_regular_file(index));
  // An unwritable cache folder: no index, same pictures.
  fs::remove_all(cache);
  { std::ofstream blocker(cache); }
  expectSamePictures("a file where the cache folder should be");
  fs::remove(cache);

  // Stale: a font folder gains a family the index remembers as missing.
  for (const Request& r : requests) (void)Serve(r);
  const Served before = Serve(requests[2]);
  fs::copy_file(kDejaVu / "DejaVuSansMono-Oblique.ttf", extra / "DejaVuSansMono-Oblique.ttf");
  const Served after = Serve(requests[2]);
  ASSERT_TRUE(before.image && after.image);
  EXPECT_FALSE(before.image->pixels == after.image->pixels) << "the stale index was trusted";
  const fs::path noIndex = dir.Path() / "no-index";
  env.Set("XDG_CACHE_HOME", noIndex.string());
  ExpectSamePicture(after, Serve(requests[2]));
}

// A cache folder that someone else owns or may write to could hold an index
// planted to pick the font files requests are drawn with: such a folder is
// not used at all, and nothing is written into it.
TEST(FontIndexTest, IndexInAFolderOthersControlIsNotUsed) {
  calligo::testing::PinTestFonts();
  TempDir dir("planted-index");
  ScopedEnv env;
  env.Unset("CALLIGO_FONT_DIRS");
  const Request request = TextIn(u"Hello 你好", u"黑体", false, false);
  env.Set("XDG_CACHE_HOME", (dir.Path() / "fresh").string());
  const Served fresh = Serve(request);
  const std::vector<fs::path> written = IndexFiles(dir.Path() / "fresh");
  ASSERT_EQ(written.size(), 1u);
  const fs::path name = written[0].filename();
  // Every face drawn with DejaVu Sans Mono: a font inside the configured
  // folders, so only the folder's owner and mode can tell the index apart.
  const std::string planted = FacesAt(ReadText(written[0]), kDejaVu / "DejaVuSansMono.ttf");
  auto plant = [&](const fs::path& cache, fs::perms mode) {
    fs::create_directories(cache / "calligo");
    WriteText(cache / "calligo" / name, planted);
    fs::permissions(cache / "calligo", mode);
  };

  // In a folder of this user's alone, the index is believed: the plant shows.
  plant(dir.Path() / "own", fs::perms::owner_all);
  env.Set("XDG_CACHE_HOME", (dir.Path() / "own").string());
  const Served own = Serve(request);
  ASSERT_TRUE(own.image && fresh.image);
  EXPECT_FALSE(own.image->pixels == fresh.image->pixels) << "the planted index had no effect";

  const bool root = geteuid() == 0;
  const struct {
    const char* what;
    fs::perms mode;
    bool otherOwner;  // owned by nobody (needs root to arrange)
    bool link;        // the cache folder is a link to a folder of this user's
  } cases[] = {
      {"writable by everyone", fs::perms::all, false, false},
      {"writable by the group", fs::perms::owner_all | fs::perms::group_all, false, false},
      {"owned by another user", fs::perms::owner_all, true, false},
      {"a link to a folder of this user's", fs::perms::owner_all, false, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherOwner && !root) {
      std::cout << "[ skipped  ] " << c.what << ": only root can give a folder away\n";
      continue;
    }
    const fs::path cache = dir.Path() / ("case-" + std::to_string(n++));
    if (c.link) {
      plant(cache / "target", c.mode);
      fs::create_directories(cache);
      fs::create_directory_symlink(cache / "target" / "calligo", cache / "calligo");
    } else {
      plant(cache, c.mode);
    }
    if (c.otherOwner) {
      ASSERT_EQ(chown((cache / "calligo").c_str(), 65534, 65534), 0);
      ASSERT_EQ(chown((cache / "calligo" / name).c_str(), 65534, 65534), 0);
    }
    env.Set("XDG_CACHE_HOME", cache.string());
    ExpectSamePicture(Serve(request), fresh);
    EXPECT_EQ(ReadText(cache / "calligo" / name), planted) << "written into the folder";
    EXPECT_EQ(IndexFiles(cache).size(), 1u) << "written into the folder";
  }
}

// Even in a folder of this user's, a face entry must name a font inside
// the configured font folders: an index naming a file elsewhere is ignored
// and replaced by a sound one.
TEST(FontIndexTest, FacesOutsideTheFontFoldersAreIgnored) {
  calligo::testing::PinTestFonts();
  TempDir dir("index-outside");
  ScopedEnv env;
  env.Unset("CALLIGO_FONT_DIRS");
  env.Set("XDG_CACHE_HOME", (dir.Path() / "cache").string());
  const Request request = TextIn(u"Hello 你好", u"黑体", false, false);
  const Served fresh = Serve(request);
  const std::vector<fs::path> written = IndexFiles(dir.Path() / "cache");
  ASSERT_EQ(written.size(), 1u);
  const std::string good = ReadText(written[0]);

  fs::create_directories(dir.Path() / "elsewhere");
  const fs::path outside = dir.Path() / "elsewhere" / "Mono.ttf";
  fs::copy_file(kDejaVu / "DejaVuSansMono.ttf", outside);
  const fs::path sneaky = kDejaVu / ".." / ".." / ".." / ".." / ".." / outside.relative_path();
  for (const fs::path& file : {outside, sneaky}) {
    SCOPED_TRACE(file.string());
    WriteText(written[0], FacesAt(good, file));
    ExpectSamePicture(Serve(request), fresh);
    EXPECT_EQ(ReadText(written[0]), good);
  }
}

// The index is stale as soon as a configuration file that fontconfig would
// read appears, in whichever form the configuration names it: a family it
// adds is drawn at once.
TEST(FontIndexTest, ConfigurationThatAppearsLaterIsSeen) {
  calligo::testing::PinTestFonts();
  TempDir dir("optional-config");
  const struct {
    const char* what;
    std::string include;  // the element in the main configuration
    std::string file;     // the file it stands for, below the case's folder
    const char* variable;  // set to the case's folder, when not null
  } cases[] = {
      {"an absolute path", "<include ignore_missing=\"yes\">@/absolute.conf</include>", "absolute.conf",
       nullptr},
      {"a path in the home folder", "<include ignore_missing=\"yes\">~/.fonts.conf</include>",
       ".fonts.conf", "HOME"},
      {"the user's configuration folder",
       "<include ignore_missing=\"yes\" prefix=\"xdg\">fontconfig/fonts.conf</include>",
       "fontconfig/fonts.conf", "XDG_CONFIG_HOME"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path root = dir.Path() / ("case-" + std::to_string(n++));
    fs::create_directories(root);
    std::string include = c.include;
    if (const size_t at = include.find('@'); at != std::string::npos) include.replace(at, 1, root.string());
    {
      std::ofstream conf(root / "main.conf");
      conf << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
              "  <dir>/usr/share/fonts/opentype/noto</dir>\n"
              "  <dir>/usr/share/fonts/truetype/liberation2</dir>\n"
              "  <cachedir>"
           << (root / "fc-cache").string() << "</cachedir>\n  " << include << "\n</fontconfig>\n";
    }
    ScopedEnv env;
    env.Unset("CALLIGO_FONT_DIRS");
    env.Set("FONTCONFIG_FILE", (root / "main.conf").string());
    env.Set("XDG_CACHE_HOME", (root / "cache").string());
    if (c.variable != nullptr) env.Set(c.variable, root.string());
    const Request request = TextIn(u"Mono 字", u"DejaVu Sans Mono", false, false);
    const Served before = Serve(request);
    ASSERT_EQ(IndexFiles(root / "cache").size(), 1u) << "no index was written";

    fs::create_directories((root / c.file).parent_path());
    std::ofstream(root / c.file) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << kDejaVu.string()
                                 << "</dir></fontconfig>\n";
    const Served after = Serve(request);
    ASSERT_TRUE(before.image && after.image);
    EXPECT_FALSE(before.image->pixels == after.image->pixels) << "the stale index was trusted";
    env.Set("XDG_CACHE_HOME", (root / "no-index").string());
    ExpectSamePicture(after, Serve(request));
  }
}

// A font path that a link keeps flipping between a real font and a FIFO:
// whenever a host looks, no opening waits for a writer, whether the link is
// found in a font folder or named as a font file.
TEST(FontFilesTest, FontLinkFlippingToAFifoNeverBlocks) {
  calligo::testing::PinTestFonts();
  TempDir dir("flipping-font");
  const fs::path fonts = dir.Path() / "fonts";
  fs::create_directories(fonts);
  fs::copy_file(kDejaVu / "DejaVuSansMono.ttf", dir.Path() / "Mono.ttf");
  ASSERT_EQ(mkfifo((dir.Path() / "fifo").c_str(), 0600), 0);
  const fs::path flip = fonts / "flip.ttf";
  fs::create_symlink(dir.Path() / "Mono.ttf", flip);

  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    const fs::path next = dir.Path() / "next";
    for (bool toFifo = true; !stop; toFifo = !toFifo) {
      std::error_code ec;
      fs::remove(next, ec);
      fs::create_symlink(dir.Path() / (toFifo ? "fifo" : "Mono.ttf"), next, ec);
      fs::rename(next, flip, ec);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  ScopedEnv env;
  env.Set("FONTCONFIG_FILE", ConfigWithoutDejaVu(dir.Path()).string());
  env.Set("XDG_CACHE_HOME", (dir.Path() / "cache").string());
  constexpr int kRuns = 25;
  for (const char* variable : {"CALLIGO_FONT_DIRS", "CALLIGO_FONT_FILES"}) {
    SCOPED_TRACE(variable);
    env.Unset("CALLIGO_FONT_DIRS");
    env.Set(variable, (variable == std::string("CALLIGO_FONT_DIRS") ? fonts : flip).string());
    int ended = 0;
    for (int i = 0; i < kRuns; ++i) {
      const Served served = Serve(TextIn(u"Mono", u"DejaVu Sans Mono", false, false));
      ended += served.end.ending == Ending::Exited;
    }
    EXPECT_EQ(ended, kRuns);
    env.Unset(variable);
  }
  stop = true;
  flipper.join();
}

}  // namespace
}  // namespace calligo::hostile
