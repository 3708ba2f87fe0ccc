// `calligo render` as a person uses it: the output format follows the file
// name and standard output carries only the picture, the text may be the
// first word, a font may be a file, a canvas places the picture, and an
// interrupted render leaves no shared block and no host behind.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/png_file.h"
#include "cli/webp_file.h"
#include "cli_test_util.h"
#include "client/reply.h"
#include "support/pinned_fonts.h"

namespace calligo::cli {
namespace {

using testing::CommandResult;
using testing::RunCalligo;
using testing::ScratchDir;

class CommandFormsTest : public ::testing::Test {
 protected:
  void SetUp() override { calligo::testing::PinTestFonts(); }

  client::Image Png(const std::string& name) {
    std::optional<client::Image> image = ReadPng(dir_ / name);
    EXPECT_TRUE(image) << name;
    return image.value_or(client::Image{});
  }

  ScratchDir dir_;
};

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST_F(CommandFormsTest, FormatFollowsTheNameAndStandardOutputCarriesOnlyThePicture) {
  const std::vector<std::string> style = {"render", "你好 Hi", "--face", "red", "--stroke", "black:20", "--in-process"};
  const auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = style;
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCalligo(args, dir_);
  };
  const CommandResult png = run({"-o", dir_ / "a.png"});
  ASSERT_EQ(png.exitCode, kExitOk) << png.err;
  EXPECT_EQ(png.out, "");
  EXPECT_NE(png.err.find("a.png: "), std::string::npos) << png.err;
  const client::Image picture = Png("a.png");

  // WebP: lossless by default, every pixel as in the PNG (transparent ones too).
  for (const std::string name : {"a.webp", "A.WEBP"}) {
    const CommandResult webp = run({"-o", dir_ / name});
    ASSERT_EQ(webp.exitCode, kExitOk) << webp.err;
    const std::string bytes = testing::ReadWhole(dir_ / name);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WEBP");
    const std::optional<client::Image> decoded = DecodeWebp(Bytes(bytes));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, picture.width);
    EXPECT_EQ(decoded->height, picture.height);
    EXPECT_TRUE(decoded->pixels == picture.pixels) << "lossless WebP differs from the PNG";
  }
  // --quality: lossy, still the picture's size.
  const CommandResult lossy = run({"-o", dir_ / "q.webp", "--quality", "60"});
  ASSERT_EQ(lossy.exitCode, kExitOk) << lossy.err;
  const std::optional<client::Image> lossyImage = DecodeWebp(Bytes(testing::ReadWhole(dir_ / "q.webp")));
  ASSERT_TRUE(lossyImage);
  EXPECT_EQ(lossyImage->width, picture.width);

  // -o -: the PNG on standard output, byte for byte the file the fast level
  // writes (a stream is compressed for speed); the report on standard error.
  const CommandResult fastFile = run({"-o", dir_ / "fast.png", "--png-level", "1"});
  ASSERT_EQ(fastFile.exitCode, kExitOk) << fastFile.err;
  const CommandResult toStdout = run({"-o", "-"});
  ASSERT_EQ(toStdout.exitCode, kExitOk) << toStdout.err;
  EXPECT_EQ(toStdout.out, testing::ReadWhole(dir_ / "fast.png"));
  EXPECT_TRUE(Png("fast.png").pixels == picture.pixels);
  EXPECT_NE(toStdout.err.find("standard output: "), std::string::npos) << toStdout.err;
  EXPECT_FALSE(std::filesystem::exists("-"));
  const CommandResult webpToStdout = run({"-o", "-", "--format", "webp"});
  EXPECT_EQ(webpToStdout.out.substr(8, 4), "WEBP");
  // /dev/stdout: the picture and nothing after it.
  const CommandResult devStdout = run({"-o", "/dev/stdout"});
  ASSERT_EQ(devStdout.exitCode, kExitOk) << devStdout.err;
  EXPECT_EQ(devStdout.out, testing::ReadWhole(dir_ / "a.png"));

  // Names that promise another format are refused, and nothing is written.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> fragments;
  } refused[] = {
      {{"-o", dir_ / "x.jpg"}, {"cannot write .jpg files", ".png, .webp", "-o -"}},
      {{"-o", dir_ / "x.tiff"}, {".tiff", ".png, .webp"}},
      {{"-o", dir_ / "noext"}, {"no extension", "--format png|webp"}},
      {{"-o", dir_ / "x.png", "--format", "webp"}, {"disagrees"}},
      {{"-o", dir_ / "x.png", "--quality", "80"}, {"--quality applies to WebP"}},
      {{"-o", dir_ / "x.webp", "--quality", "101"}, {"--quality \"101\"", "out of range 0...100"}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandResult result = run(c.args);
    EXPECT_EQ(result.exitCode, kExitUsage);
    for (const std::string& fragment : c.fragments) EXPECT_NE(result.err.find(fragment), std::string::npos) << result.err;
  }
  for (const char* name : {"x.jpg", "x.tiff", "noext", "x.png", "x.webp"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
  }
}

TEST_F(CommandFormsTest, TextAsTheFirstWordAndTheCommandsDefaultFace) {
  const CommandResult positional = RunCalligo({"render", "你好", "-o", dir_ / "p.png", "--in-process"}, dir_);
  const CommandResult option = RunCalligo({"render", "--text", "你好", "-o", dir_ / "t.png", "--in-process"}, dir_);
  ASSERT_EQ(positional.exitCode, kExitOk) << positional.err;
  ASSERT_EQ(option.exitCode, kExitOk) << option.err;
  EXPECT_EQ(testing::ReadWhole(dir_ / "p.png"), testing::ReadWhole(dir_ / "t.png"));
  // After a bare --fit too, and after the options.
  const CommandResult later = RunCalligo(
      {"render", "--canvas", "400x300", "--fit", "你好", "-o", dir_ / "f.png", "--in-process"}, dir_);
  EXPECT_EQ(later.exitCode, kExitOk) << later.err;

  // Black letters by default: visible on a white page.
  const client::Image picture = Png("p.png");
  size_t opaque = 0, black = 0;
  for (const uint32_t p : picture.pixels) {
    if (p >> 24 == 0xFF) ++opaque, black += (p & 0xFFFFFF) == 0;
  }
  EXPECT_GT(opaque, 100u);
  EXPECT_EQ(black, opaque);
  // A request file that says nothing of the face starts at the same
  // defaults: the same picture.
  testing::WriteWhole(dir_ / "r.json", R"({"text": "你好"})");
  const CommandResult fromFile =
      RunCalligo({"render", "--request", dir_ / "r.json", "-o", dir_ / "r.png", "--in-process"}, dir_);
  ASSERT_EQ(fromFile.exitCode, kExitOk) << fromFile.err;
  EXPECT_EQ(testing::ReadWhole(dir_ / "r.png"), testing::ReadWhole(dir_ / "p.png"));

  const CommandResult twice = RunCalligo({"render", "你好", "--text", "x", "-o", dir_ / "x.png"}, dir_);
  EXPECT_EQ(twice.exitCode, kExitUsage);
  EXPECT_NE(twice.err.find("the text is given twice"), std::string::npos) << twice.err;
}

TEST_F(CommandFormsTest, VersionAndSuggestions) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"render", "--version"}}) {
    const CommandResult version = RunCalligo(args, dir_);
    EXPECT_EQ(version.exitCode, kExitOk);
    EXPECT_TRUE(version.out.starts_with("calligo ")) << version.out;
  }
  const struct {
    std::vector<std::string> args;
    std::string fragment;
  } cases[] = {
      {{"render", "Hi", "--backgroud", "red"}, "unknown option --backgroud: did you mean --background?"},
      {{"render", "Hi", "--outer", "red:1:1"}, "did you mean --outer-stroke?"},
      {{"render", "Hi", "--strokee=red:20"}, "did you mean --stroke?"},
      {{"render", "Hi", "--wibble"}, "unknown option --wibble\n"},
      {{"decode", "--blok", "x"}, "did you mean --block?"},
      {{"rendr"}, "unknown command \"rendr\": did you mean render?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandResult result = RunCalligo(c.args, dir_);
    EXPECT_EQ(result.exitCode, kExitUsage);
    EXPECT_NE(result.err.find(c.fragment), std::string::npos) << result.err;
  }
}

// The font file joins the fonts (CALLIGO_FONT_FILES): with fontconfig seeing
// none of its family, the picture equals the one drawn from the installed
// family of that name. Only the file joins, not the fonts beside it.
TEST_F(CommandFormsTest, FontFileIsUsed) {
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  ASSERT_TRUE(std::filesystem::exists(font));
  std::filesystem::create_directory(dir_ / "fonts");
  std::filesystem::copy_file(font, dir_ / "fonts/Mono.ttf");
  const std::vector<std::string> style = {"render", "iiii WWWW", "--in-process"};
  const auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = style;
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCalligo(args, dir_);
  };
  const CommandResult byFamily = run({"--font", "DejaVu Sans Mono", "-o", dir_ / "family.png"});
  ASSERT_EQ(byFamily.exitCode, kExitOk) << byFamily.err;
  const CommandResult fallback = run({"-o", dir_ / "default.png"});
  ASSERT_EQ(fallback.exitCode, kExitOk) << fallback.err;

  // Fonts as configured, but without the DejaVu folder.
  const std::string conf = dir_ / "fonts.conf";
  testing::WriteWhole(conf, "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">"
                            "<fontconfig><dir>/usr/share/fonts/opentype/noto</dir>"
                            "<cachedir>" + (dir_ / "cache") + "</cachedir></fontconfig>");
  const std::string pinned = getenv("FONTCONFIG_FILE");
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  const CommandResult missing = run({"--font", "DejaVu Sans Mono", "-o", dir_ / "missing.png"});
  const CommandResult byFile = run({"--font", dir_ / "fonts/Mono.ttf", "-o", dir_ / "file.png"});
  const CommandResult viaHost =
      RunCalligo({"render", "iiii WWWW", "--font", dir_ / "fonts/Mono.ttf", "-o", dir_ / "host.png"}, dir_);
  // U+01C4 is in DejaVu Sans, but neither in DejaVu Sans Mono nor in the
  // configured fonts: a neighbour of the file that drew it would have joined.
  std::filesystem::create_directory(dir_ / "alone");
  std::filesystem::copy_file(font, dir_ / "alone/Mono.ttf");
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir_ / "fonts/Neighbour.ttf");
  for (bool inProcess : {true, false}) {
    SCOPED_TRACE(inProcess ? "in process" : "through the host");
    std::vector<std::string> args = {"render", "x\u01C4x", "--font"};
    if (inProcess) args.insert(args.begin() + 2, "--in-process");
    std::vector<std::string> alone = args, crowded = args;
    alone.insert(alone.end(), {dir_ / "alone/Mono.ttf", "-o", dir_ / "alone.png"});
    crowded.insert(crowded.end(), {dir_ / "fonts/Mono.ttf", "-o", dir_ / "crowded.png"});
    ASSERT_EQ(RunCalligo(alone, dir_).exitCode, kExitOk);
    ASSERT_EQ(RunCalligo(crowded, dir_).exitCode, kExitOk);
    EXPECT_EQ(testing::ReadWhole(dir_ / "crowded.png"), testing::ReadWhole(dir_ / "alone.png"))
        << "a font beside the file was used";
  }
  setenv("FONTCONFIG_FILE", pinned.c_str(), 1);

  EXPECT_NE(missing.err.find("not installed"), std::string::npos) << missing.err;
  ASSERT_EQ(byFile.exitCode, kExitOk) << byFile.err;
  EXPECT_EQ(byFile.err.find("not installed"), std::string::npos) << byFile.err;
  ASSERT_EQ(viaHost.exitCode, kExitOk) << viaHost.err;
  const std::string family = testing::ReadWhole(dir_ / "family.png");
  EXPECT_NE(testing::ReadWhole(dir_ / "default.png"), family);
  EXPECT_NE(testing::ReadWhole(dir_ / "missing.png"), family);
  EXPECT_EQ(testing::ReadWhole(dir_ / "file.png"), family);
  EXPECT_EQ(testing::ReadWhole(dir_ / "host.png"), family);

  // Files that are not fonts, or not there.
  testing::WriteWhole(dir_ / "fake.ttf", "this is not a font");
  const struct {
    std::string path;
    int exitCode;
    std::string fragment;
  } bad[] = {
      {dir_ / "fake.ttf", kExitUsage, "not a font file"},
      {dir_ / "absent.otf", kExitFile, "no such file"},
      {dir_ / "fonts", kExitUsage, "not a regular file"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.path);
    const CommandResult result = run({"--font", c.path, "-o", dir_ / "bad.png"});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_NE(result.err.find("--font \"" + c.path + "\": cannot use it as a font: " + c.fragment), std::string::npos)
        << result.err;
  }
}

// A generic family name draws what fontconfig picks for it, without a note.
TEST_F(CommandFormsTest, GenericFamiliesAreFontconfigs) {
  const std::string pinned = getenv("FONTCONFIG_FILE");
  setenv("FONTCONFIG_FILE", (std::string(CALLIGO_TEST_DATA) + "/fixtures/fonts-generic.conf").c_str(), 1);
  const struct {
    const char* generic;
    const char* family;  // what the configuration prefers for it
    bool inProcess;
  } cases[] = {
      {"sans-serif", "Liberation Sans", true},
      {"serif", "Liberation Serif", true},
      {"monospace", "DejaVu Sans Mono", true},
      {"system-ui", "Noto Sans CJK SC", true},
      {"monospace", "DejaVu Sans Mono", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.generic) + (c.inProcess ? " in process" : " through the host"));
    auto render = [&](const char* font, const std::string& out) {
      std::vector<std::string> args = {"render", "Wij 字", "--font", font, "-o", out};
      if (c.inProcess) args.push_back("--in-process");
      return RunCalligo(args, dir_);
    };
    const CommandResult generic = render(c.generic, dir_ / "generic.png");
    const CommandResult named = render(c.family, dir_ / "named.png");
    ASSERT_EQ(generic.exitCode, kExitOk) << generic.err;
    ASSERT_EQ(named.exitCode, kExitOk) << named.err;
    EXPECT_EQ(generic.err.find("not installed"), std::string::npos) << generic.err;
    EXPECT_EQ(testing::ReadWhole(dir_ / "generic.png"), testing::ReadWhole(dir_ / "named.png"));
  }
  setenv("FONTCONFIG_FILE", pinned.c_str(), 1);
}

TEST_F(CommandFormsTest, CanvasPlacesThePictureAtEachGravity) {
  const std::vector<std::string> style = {"render", "Hi", "--face", "navy", "--size", "40", "--in-process"};
  const auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = style;
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCalligo(args, dir_);
  };
  ASSERT_EQ(run({"-o", dir_ / "plain.png"}).exitCode, kExitOk);
  const client::Image plain = Png("plain.png");
  const int32_t W = 301, H = 200;
  ASSERT_LT(plain.width, W);
  ASSERT_LT(plain.height, H);

  const struct {
    const char* gravity;
    int column, row;
  } positions[] = {
      {"northwest", 0, 0}, {"north", 1, 0},  {"northeast", 2, 0}, {"west", 0, 1},      {"center", 1, 1},
      {"east", 2, 1},      {"southwest", 0, 2}, {"South", 1, 2},  {"south-east", 2, 2},
  };
  for (const auto& p : positions) {
    SCOPED_TRACE(p.gravity);
    const CommandResult result = run({"--canvas", "301x200", "--gravity", p.gravity, "-o", dir_ / "c.png"});
    ASSERT_EQ(result.exitCode, kExitOk) << result.err;
    const client::Image canvas = Png("c.png");
    ASSERT_EQ(canvas.width, W);
    ASSERT_EQ(canvas.height, H);
    const int32_t left = (W - plain.width) * p.column / 2, top = (H - plain.height) * p.row / 2;
    for (int32_t y = 0; y < H; ++y) {
      for (int32_t x = 0; x < W; ++x) {
        const bool inside = x >= left && x < left + plain.width && y >= top && y < top + plain.height;
        const uint32_t expected =
            inside ? plain.pixels[static_cast<size_t>((y - top) * plain.width + (x - left))] : 0x00FFFFFFu;
        ASSERT_EQ(canvas.pixels[static_cast<size_t>(y * W + x)], expected) << x << "," << y;
      }
    }
  }

  // A background colour fills the whole canvas, once, also where it is not opaque.
  ASSERT_EQ(run({"--canvas", "301x200", "--background", "#FF000080", "-o", dir_ / "bg.png"}).exitCode, kExitOk);
  const client::Image background = Png("bg.png");
  EXPECT_EQ(background.pixels.front(), 0x80FF0000u);
  EXPECT_EQ(background.pixels[static_cast<size_t>(H / 2 * W + (W - plain.width) / 2 + 1)], 0x80FF0000u);

  // Too large: refused, unless --fit makes the font smaller.
  const CommandResult tooLarge = run({"--size", "300", "--canvas", "301x200", "-o", dir_ / "big.png"});
  EXPECT_EQ(tooLarge.exitCode, kExitUsage);
  EXPECT_NE(tooLarge.err.find("does not fit the canvas (301x200)"), std::string::npos) << tooLarge.err;
  EXPECT_NE(tooLarge.err.find("--fit"), std::string::npos) << tooLarge.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "big.png"));
  const CommandResult fitted = run({"--size", "300", "--canvas", "301x200", "--fit", "-o", dir_ / "big.png"});
  ASSERT_EQ(fitted.exitCode, kExitOk) << fitted.err;
  EXPECT_NE(fitted.err.find("instead of 300"), std::string::npos) << fitted.err;
  const client::Image big = Png("big.png");
  EXPECT_EQ(big.width, W);
  EXPECT_EQ(big.height, H);
  // A margin wider than the canvas: no font size helps.
  const CommandResult hopeless = run({"--margin", "400", "--canvas", "301x200", "--fit", "-o", dir_ / "no.png"});
  EXPECT_EQ(hopeless.exitCode, kExitUsage);
  EXPECT_NE(hopeless.err.find("not even at a smaller font size"), std::string::npos) << hopeless.err;

  const struct {
    std::vector<std::string> args;
    std::string fragment;
  } refused[] = {
      {{"--gravity", "north"}, "--gravity places the picture on a canvas"},
      {{"--fit"}, "--fit without a box fits the picture into the canvas"},
      {{"--canvas", "300"}, "not WxH"},
      {{"--canvas", "0x10"}, "out of range"},
      {{"--canvas", "65536x65536"}, "more than"},
      {{"--canvas", "10x10", "--gravity", "up"}, "\"up\" is not a position"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", dir_ / "r.png"});
    const CommandResult result = run(args);
    EXPECT_EQ(result.exitCode, kExitUsage);
    EXPECT_NE(result.err.find(c.fragment), std::string::npos) << result.err;
  }
}

// The shared-memory objects a calligo process with this pid made.
std::vector<std::string> BlocksOf(pid_t pid) {
  std::vector<std::string> names;
  const std::string prefix = "calligo-" + std::to_string(pid) + "-";
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
    if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().filename());
  }
  return names;
}

// The host serving the block `name`: its pid, or 0.
pid_t HostServing(const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string cmdline = testing::ReadWhole(entry.path() / "cmdline");
    if (cmdline.find("calligo-host") != std::string::npos && cmdline.find(name) != std::string::npos) {
      return static_cast<pid_t>(std::stol(entry.path().filename()));
    }
  }
  return 0;
}

// Gone, or a zombie nobody has collected yet: either way no longer running.
bool Ended(pid_t pid) {
  const std::string stat = testing::ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST_F(CommandFormsTest, InterruptedRenderLeavesNoBlockAndNoHost) {
  // A slow render: hundreds of characters, a wide blur and a blurred shadow.
  std::string text;
  for (int i = 0; i < 600; ++i) text += "永";
  const std::string program = std::string(CALLIGO_BUILD_DIR) + "/calligo";
  const std::string output = dir_ / "slow.png";
  std::vector<std::string> args = {program, "render", text, "--chars-per-line", "60", "--size", "60",
                                   "--blur", "100", "--shadow", "black:20:45:50", "-o", output};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // Wait until the host works on the block, then interrupt calligo alone.
    std::string block;
    pid_t host = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (host == 0 && std::chrono::steady_clock::now() < deadline) {
      const std::vector<std::string> blocks = BlocksOf(pid);
      if (!blocks.empty()) block = blocks.front(), host = HostServing(block);
      if (host == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(host, 0) << "the host never started";
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_TRUE(BlocksOf(pid).empty()) << block << " is left in /dev/shm";
    const auto ended = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Ended(host) && std::chrono::steady_clock::now() < ended) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(Ended(host)) << "the host " << host << " still runs";
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

}  // namespace
}  // namespace calligo::cli
