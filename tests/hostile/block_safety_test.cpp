// Runs of the real host on real shared memory that end early or meet a
// disturbed block: a deadline, no memory, no room in /dev/shm, a signal at a
// random moment, a second host, a block shrunk under the host. Whatever
// happens, the block afterwards holds either exactly what the caller wrote or
// a complete reply with the right picture, and the host never dies of a
// signal it raised itself.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "client/reply.h"
#include "client/shared_block.h"
#include "client/stream_writer.h"
#include "host/request_run.h"
#include "hostile/host_launch.h"
#include "support/pinned_fonts.h"

namespace calligo::hostile {
namespace {

using client::ColorStop;
using client::Image;
using client::Request;
using client::SharedBlock;
using client::StreamWriter;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kUntouched = 0xC0FFEE00;
// Bytes of a block compared before and after; larger blocks stay sparse
// beyond it.
constexpr size_t kCheckedBytes = size_t{16} << 20;

// Half-transparent shadow and outer stroke over a stroke and a face: a layer
// painted twice, or a picture torn, shows in the pixels.
Request Layered() {
  Request r;
  r.text = u"Ag字\r\nWy";
  r.fontInfo = {u"Liberation Sans", 40, 0, 0};
  auto& s = r.styleInfo;
  s.face.paint = {1, 0xC0FF2000, 0, 0, 0, {}};
  s.stroke.paint = {1, 0x9000A0FF, 0, 0, 24, {}};
  s.outerStroke.paint = {1, 0x80FF0000, 0, 0, 40, {}};
  s.outerStroke.blur.radius = 2;
  s.shadow.paint = {1, 0x80000000, 0, 0, 30, {}};
  s.shadow.angle = 45;
  s.shadow.blur.radius = 3;
  r.layoutInfo.margin = 6;
  return r;
}

// A text long enough to keep the host busy for many seconds.
Request HundredThousandCharacters(int32_t charsPerLine, bool styled) {
  Request r;
  const std::u16string_view words[] = {u"lorem ", u"ipsum ", u"字体 ", u"dolor, ", u"sit "};
  for (size_t i = 0; r.text.size() < 100000; ++i) r.text += words[i % 5];
  r.text.resize(100000);
  r.fontInfo = {u"Liberation Sans", 8, 0, 0};
  r.layoutInfo.margin = 2;
  r.layoutInfo.charsPerLine = charsPerLine;
  if (styled) {
    r.styleInfo.stroke.paint = {1, 0xFF000000, 0, 0, 30, {}};
    r.styleInfo.shadow.paint = {1, 0x80000000, 0, 0, 20, {}};
    r.styleInfo.shadow.angle = 45;
    r.styleInfo.shadow.blur.radius = 3;
  }
  return r;
}

size_t BlockFor(size_t streamBytes, int64_t replyPixels) {
  return std::max(8 + streamBytes, kReplyHeaderBytes + 4 * static_cast<size_t>(replyPixels));
}

// What the caller writes: the request stream, either whole or written into
// the block piece by piece (for streams of hundreds of megabytes).
using StreamFiller = std::function<size_t(std::span<uint8_t> streamArea)>;

StreamFiller Whole(std::vector<uint8_t> stream) {
  return [stream = std::move(stream)](std::span<uint8_t> area) {
    std::copy_n(stream.begin(), std::min(stream.size(), area.size()), area.begin());
    return stream.size();
  };
}

// A block as a caller leaves it: a pattern in every checked byte, a status
// word other than 1, the request length and the stream.
struct CallerBlock {
  std::optional<SharedBlock> block;
  std::vector<uint8_t> before;  // the first kCheckedBytes bytes

  static CallerBlock Make(size_t size, const StreamFiller& fill,
                          size_t checkedBytes = kCheckedBytes) {
    CallerBlock b;
    b.block = SharedBlock::Create(size);
    if (!b.block) return b;
    const std::span<uint8_t> bytes = b.block->Bytes();
    const size_t checked = std::min(bytes.size(), checkedBytes);
    for (size_t i = 0; i < checked; ++i) bytes[i] = uint8_t(i * 13 + 1);
    const size_t length = fill(bytes.subspan(8));
    b.block->SetWord(0, kUntouched);
    b.block->SetWord(4, static_cast<uint32_t>(length));
    b.before.assign(bytes.begin(), bytes.begin() + checked);
    return b;
  }
};

enum class State {
  Untouched,       // every checked byte as the caller wrote it
  Reply,           // a complete reply with the expected picture, nothing behind it changed
  WrongReply,      // status 1 with another picture, or bytes behind the reply changed
  ChangedNoReply,  // no reply, yet the block was written
};

const char* Name(State s) {
  switch (s) {
    case State::Untouched: return "untouched";
    case State::Reply: return "complete reply";
    case State::WrongReply: return "wrong or torn reply";
    case State::ChangedNoReply: return "changed without a reply";
  }
  return "?";
}

// `expected`: the picture a complete reply must hold (null: any picture).
State Inspect(std::span<const uint8_t> bytes, const std::vector<uint8_t>& before,
              const Image* expected) {
  const std::optional<Image> image = client::DecodeReply(bytes);
  if (!image) {
    return std::equal(before.begin(), before.end(), bytes.begin()) ? State::Untouched
                                                                    : State::ChangedNoReply;
  }
  if (expected != nullptr &&
      (image->width != expected->width || image->height != expected->height ||
       image->pixels != expected->pixels)) {
    return State::WrongReply;
  }
  const size_t end = kReplyHeaderBytes + 4 * image->pixels.size();
  if (end < before.size() && !std::equal(before.begin() + end, before.end(), bytes.begin() + end)) {
    return State::WrongReply;
  }
  return State::Reply;
}

// The picture a reply to `stream` holds: the in-process run's, with the end
// marker over pixel W*H-3.
Image ExpectedReply(const std::vector<uint8_t>& stream) {
  const std::optional<RenderedImage> local = RenderRequestInProcess(stream);
  EXPECT_TRUE(local);
  Image image;
  if (!local) return image;
  image.width = local->width;
  image.height = local->height;
  image.pixels = local->pixels;
  if (image.pixels.size() >= 3) image.pixels[image.pixels.size() - 3] = kReplyEndMarker;
  return image;
}

// Holds the block's lock as a host does while it serves it.
class BlockLockHolder {
 public:
  explicit BlockLockHolder(const std::string& name)
      : fd_(shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0)) {}
  ~BlockLockHolder() {
    if (fd_ >= 0) close(fd_);
  }
  bool Lock() { return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0; }

 private:
  int fd_;
};

// ---------------------------------------------------------------------------
// Runs that must end without a reply, leaving the block as it was.

// Ten million colour stops in the background layer: a 280 MB stream, written
// straight into the block. Too many to copy under the ceiling below.
constexpr int32_t kManyStops = 10'000'000;
constexpr size_t kManyStopsBlockBytes = 28 * size_t{kManyStops} + (size_t{1} << 20);

StreamFiller ManyStops() {
  return [](std::span<uint8_t> area) {
    constexpr int32_t kStops = kManyStops;
    Request r = Layered();
    StreamWriter head;
    head.WriteString(r.text, r.charWidth);
    head.WriteFontInfo(r.fontInfo, r.charWidth);
    for (int32_t v : {1, int32_t(0xFF000000u), 1, 1, 0, kStops}) head.WriteInt32(v);
    StreamWriter stop;
    stop.WriteColorStop(ColorStop{0.5f, 0xFF00FF00});
    StreamWriter tail;
    for (int32_t v : {0, 0}) tail.WriteInt32(v);  // background reserved, angle
    client::PaintInfo none;
    tail.WritePaintInfo(r.styleInfo.face.paint);
    tail.WriteString(r.styleInfo.face.label, r.charWidth);
    for (int32_t v : {0, 0, 0, 0, 0}) tail.WriteInt32(v);
    tail.WritePaintInfo(r.styleInfo.stroke.paint);
    tail.WritePaintInfo(none);
    for (int i = 0; i < 3; ++i) tail.WriteInt32(0);  // outer stroke blur
    tail.WritePaintInfo(none);
    for (int i = 0; i < 4; ++i) tail.WriteInt32(0);  // shadow angle and blur
    tail.WriteLayoutInfo(r.layoutInfo);
    tail.WriteString(r.prefix, r.charWidth);
    tail.WriteString(r.suffix, r.charWidth);

    const size_t stopBytes = stop.Bytes().size();
    const size_t total = head.Bytes().size() + stopBytes * kStops + tail.Bytes().size();
    if (area.size() < total) return total;
    uint8_t* at = std::copy(head.Bytes().begin(), head.Bytes().end(), area.data());
    for (int32_t i = 0; i < kStops; ++i) {
      at = std::copy(stop.Bytes().begin(), stop.Bytes().end(), at);
    }
    std::copy(tail.Bytes().begin(), tail.Bytes().end(), at);
    return total;
  };
}

struct NoReplyCase {
  std::string name;
  StreamFiller stream;
  size_t blockBytes = 0;
  LaunchOptions launch;
  bool lockHeld = false;     // another host holds the block's lock
  bool needsCeiling = false; // only where the host runs under an address-space limit
};

std::vector<NoReplyCase> NoReplyCases() {
  std::vector<NoReplyCase> cases;
  {
    // About 13 s of work in the Release host: stroke and blurred shadow on
    // 100,000 characters.
    const std::vector<uint8_t> stream = client::EncodeRequest(HundredThousandCharacters(500, true));
    NoReplyCase c{"past a deadline of 1 s", Whole(stream), BlockFor(stream.size(), 1 << 24), {}};
    c.launch.environment = {"CALLIGO_TIME_LIMIT=1"};
    cases.push_back(std::move(c));
  }
  {
    NoReplyCase c{"10 million colour stops under block + 160 MiB", ManyStops(),
                  kManyStopsBlockBytes, {}};
    c.launch.ceilingMiB = 160;
    c.needsCeiling = true;
    cases.push_back(std::move(c));
  }
  {
    // Runs out in the middle of painting, after about a second: the picture
    // needs about 140 MiB of address space beside the block.
    const std::vector<uint8_t> stream =
        client::EncodeRequest(HundredThousandCharacters(500, false));
    NoReplyCase c{"100,000 characters under block + 110 MiB", Whole(stream),
                  BlockFor(stream.size(), int64_t{1} << 24), {}};
    c.launch.ceilingMiB = 110;
    c.needsCeiling = true;
    cases.push_back(std::move(c));
  }
  {
    const std::vector<uint8_t> stream = client::EncodeRequest(Layered());
    NoReplyCase c{"a second host: the block is locked", Whole(stream),
                  BlockFor(stream.size(), 1 << 20), {}};
    c.lockHeld = true;
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(BlockSafety, RunsThatCannotFinishLeaveTheBlockAsItWas) {
  calligo::testing::PinTestFonts();
  for (NoReplyCase& c : NoReplyCases()) {
    SCOPED_TRACE(c.name);
#ifdef CALLIGO_HOSTILE_ASAN
    if (c.needsCeiling) {
      std::cout << "[ skipped  ] " << c.name << ": sanitizer builds set no address-space limit\n";
      continue;
    }
#endif
    CallerBlock b = CallerBlock::Make(c.blockBytes, c.stream);
    ASSERT_TRUE(b.block);
    BlockLockHolder other(b.block->Name());
    if (c.lockHeld) {
      ASSERT_TRUE(other.Lock());
    }
    c.launch.blockBytes = c.blockBytes;
    const auto start = Clock::now();
    const HostEnd end = LaunchedHost({b.block->Name()}, c.launch).Wait();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::cout << "[ measured ] " << c.name << ": host ended after " << seconds << " s\n";
    EXPECT_EQ(end.ending, Ending::Exited) << "signal or exit code " << end.code;
    EXPECT_EQ(end.code, 0);
    const State state = Inspect(b.block->Bytes(), b.before, nullptr);
    EXPECT_EQ(state, State::Untouched) << Name(state);
    if (!c.launch.environment.empty()) {
      // The deadline, not the end of the work (many seconds), ended the run.
      EXPECT_LT(seconds, 5.0);
    }
  }
}

// ---------------------------------------------------------------------------
// A shared-memory file system too small for the reply. The block is sparse
// and larger than the room left, so the pages of the reply cannot all be
// backed. Runs in a private mount namespace with a small tmpfs on /dev/shm;
// skipped where such a namespace cannot be made.

enum ChildVerdict : int {
  kChildUntouched = 0,
  kChildReply = 10,
  kChildChanged = 11,
  kChildSignalled = 12,
  kChildSetupFailed = 13,
  kChildNoNamespace = 77,
};

bool WriteFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// A mount namespace of this process's own, with /dev/shm a tmpfs of `size`.
bool PrivateSmallShm(const char* size) {
  if (unshare(CLONE_NEWNS) != 0) {
    // Without the right to do so directly, as the owner of a new user
    // namespace.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteFile("/proc/self/setgroups", "deny");
    if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  }
  // Nothing mounted here may reach the namespace the tests run in.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const std::string options = std::string("size=") + size + ",mode=1777";
  return mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

TEST(BlockSafety, NoRoomInSharedMemoryLeavesTheBlockAsItWas) {
  calligo::testing::PinTestFonts();
  // A canvas of about 650 x 660 pixels: a reply of 1.7 MB against 1 MiB of
  // room, in a block of 8 MiB.
  Request r = Layered();
  r.fontInfo.size = 200;
  r.layoutInfo.margin = 150;
  const std::vector<uint8_t> stream = client::EncodeRequest(r);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!PrivateSmallShm("1m")) _exit(kChildNoNamespace);
    // Only the request's pages are written: the rest must stay sparse.
    CallerBlock b = CallerBlock::Make(size_t{8} << 20, Whole(stream), size_t{64} << 10);
    if (!b.block) _exit(kChildSetupFailed);
    const HostEnd end = LaunchedHost({b.block->Name()}, LaunchOptions{}).Wait();
    if (end.ending != Ending::Exited || end.code != 0) _exit(kChildSignalled);
    const State state = Inspect(b.block->Bytes(), b.before, nullptr);
    _exit(state == State::Untouched ? kChildUntouched
          : state == State::Reply   ? kChildReply
                                    : kChildChanged);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status));
  const int verdict = WEXITSTATUS(status);
  if (verdict == kChildNoNamespace) {
    GTEST_SKIP() << "no private mount namespace with its own /dev/shm here";
  }
  EXPECT_NE(verdict, kChildSetupFailed) << "the block could not be made";
  EXPECT_NE(verdict, kChildSignalled) << "the host died of a signal or did not end";
  EXPECT_NE(verdict, kChildReply) << "a reply larger than the room left";
  EXPECT_NE(verdict, kChildChanged) << "no reply, yet the block changed";
}

// ---------------------------------------------------------------------------
// Disturbances at random moments, seeded (the seed is printed; set
// CALLIGO_TEST_SEED to repeat a run).

uint32_t Seed() {
  const char* fixed = std::getenv("CALLIGO_TEST_SEED");
  const uint32_t seed = fixed ? static_cast<uint32_t>(std::strtoul(fixed, nullptr, 10))
                              : std::random_device{}();
  std::cout << "[ seed     ] CALLIGO_TEST_SEED=" << seed << "\n";
  return seed;
}

// The standard disturbed request: its stream, its expected picture, and how
// long one undisturbed host run on it takes here (checked on the way).
struct Subject {
  std::vector<uint8_t> stream;
  Image expected;
  size_t blockBytes = 0;
  std::chrono::microseconds runTime{0};
};

// Three lines at 120 px with a final blur: painting takes a good share of
// the run, so that random moments often fall into it.
Subject LayeredSubject() {
  calligo::testing::PinTestFonts();
  Subject s;
  Request r = Layered();
  r.text = u"Ag字Wy\r\nAg字Wy\r\nAg字Wy";
  r.fontInfo.size = 120;
  r.layoutInfo.finalBlur.radius = 3;
  s.stream = client::EncodeRequest(r);
  s.expected = ExpectedReply(s.stream);
  s.blockBytes = BlockFor(s.stream.size(), 1 << 20);
  CallerBlock b = CallerBlock::Make(s.blockBytes, Whole(s.stream));
  EXPECT_TRUE(b.block);
  if (!b.block) return s;
  const auto start = Clock::now();
  const HostEnd end = LaunchedHost({b.block->Name()}, LaunchOptions{}).Wait();
  s.runTime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  EXPECT_EQ(end.ending, Ending::Exited);
  EXPECT_EQ(Inspect(b.block->Bytes(), b.before, &s.expected), State::Reply);
  std::cout << "[ measured ] one undisturbed run: " << s.runTime.count() / 1000.0 << " ms\n";
  return s;
}

// Runs of each randomly disturbed test: fewer in sanitizer builds, where one
// host run takes seconds; they look for memory errors, not for rare moments.
int Runs(int runs) {
#ifdef CALLIGO_HOSTILE_ASAN
  return std::max(4, runs / 3);
#else
  return runs;
#endif
}

// A moment from the host's start to a little past its usual end.
std::chrono::microseconds RandomMoment(std::mt19937& random, std::chrono::microseconds runTime) {
  std::uniform_int_distribution<int64_t> pick(0, runTime.count() * 6 / 5);
  return std::chrono::microseconds(pick(random));
}

TEST(BlockSafety, KilledAtARandomMomentLeavesTheBlockOrACompleteReply) {
  const Subject s = LayeredSubject();
  ASSERT_GT(s.runTime.count(), 0);
  std::mt19937 random(Seed());
  const int kRuns = Runs(30);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGKILL};
  int counts[4] = {};  // untouched, reply, cut short in the final pass
  for (int run = 0; run < kRuns; ++run) {
    const int signal = signals[run % 4];
    const auto moment = RandomMoment(random, s.runTime);
    SCOPED_TRACE("run " + std::to_string(run) + ": signal " + std::to_string(signal) + " after " +
                 std::to_string(moment.count()) + " us");
    CallerBlock b = CallerBlock::Make(s.blockBytes, Whole(s.stream));
    ASSERT_TRUE(b.block);
    LaunchedHost host({b.block->Name()}, LaunchOptions{});
    std::this_thread::sleep_for(moment);
    host.Signal(signal);
    const HostEnd end = host.Wait();
    EXPECT_NE(end.ending, Ending::TimedOut);
    const State state = Inspect(b.block->Bytes(), b.before, &s.expected);
    if (state == State::Untouched) {
      ++counts[0];
    } else if (state == State::Reply) {
      ++counts[1];
    } else if (signal == SIGKILL && state == State::ChangedNoReply &&
               b.block->Word(0) == kUntouched) {
      // Only SIGKILL can stop the final pass, and then before the status word.
      ++counts[2];
    } else {
      ADD_FAILURE() << Name(state);
    }
  }
  std::cout << "[ measured ] " << kRuns << " runs: " << counts[0] << " untouched, " << counts[1]
            << " complete replies, " << counts[2] << " final passes cut short by SIGKILL\n";
}

TEST(BlockSafety, TwoHostsOnOneBlockGiveOneCorrectReply) {
  const Subject s = LayeredSubject();
  for (int run = 0; run < Runs(10); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    CallerBlock b = CallerBlock::Make(s.blockBytes, Whole(s.stream));
    ASSERT_TRUE(b.block);
    LaunchedHost first({b.block->Name()}, LaunchOptions{});
    LaunchedHost second({b.block->Name()}, LaunchOptions{});
    const HostEnd ends[2] = {first.Wait(), second.Wait()};
    for (const HostEnd& end : ends) {
      EXPECT_EQ(end.ending, Ending::Exited);
      EXPECT_EQ(end.code, 0);
    }
    const State state = Inspect(b.block->Bytes(), b.before, &s.expected);
    EXPECT_EQ(state, State::Reply) << Name(state);
  }
}

// The caller shrinks the block to its request and grows it back while the
// host runs: the pages of the reply area vanish and come back as zeros. The
// host may give no reply, but never status 1 over a torn picture.
TEST(BlockSafety, ShrunkAndRegrownBlockNeverGivesATornReply) {
  const Subject s = LayeredSubject();
  std::mt19937 random(Seed());
  int replies = 0;
  const int kRuns = Runs(20);
  for (int run = 0; run < kRuns; ++run) {
    const auto moment = RandomMoment(random, s.runTime);
    SCOPED_TRACE("run " + std::to_string(run) + ": shrunk after " + std::to_string(moment.count()) +
                 " us");
    CallerBlock b = CallerBlock::Make(s.blockBytes, Whole(s.stream));
    ASSERT_TRUE(b.block);
    const int fd = shm_open(b.block->Name().c_str(), O_RDWR | O_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    LaunchedHost host({b.block->Name()}, LaunchOptions{});
    std::this_thread::sleep_for(moment);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(8 + s.stream.size())), 0);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(s.blockBytes)), 0);
    close(fd);
    const HostEnd end = host.Wait();
    EXPECT_EQ(end.ending, Ending::Exited) << "signal " << end.code;
    const std::optional<Image> image = client::DecodeReply(b.block->Bytes());
    if (image) {
      ++replies;
      EXPECT_EQ(image->width, s.expected.width);
      EXPECT_EQ(image->height, s.expected.height);
      EXPECT_TRUE(image->pixels == s.expected.pixels) << "status 1 over a torn picture";
    }
  }
  std::cout << "[ measured ] " << kRuns << " runs: " << replies << " complete replies\n";
}

}  // namespace
}  // namespace calligo::hostile
