// Block names the host must refuse without touching anything: names the
// shared-memory namespace does not allow, names too long for it, and objects
// the host may not open for reading and writing.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "client/reply.h"
#include "client/shared_block.h"
#include "client/stream_writer.h"
#include "hostile/host_launch.h"
#include "support/blocks.h"
#include "support/pinned_fonts.h"
#include "support/requests.h"

namespace calligo::hostile {
namespace {

using client::Request;

using testing::kUntouched;
constexpr size_t kBlockBytes = size_t{1} << 20;

std::vector<uint8_t> SmallStream() {
  return client::EncodeRequest(testing::TextRequest(u"Hi", u"Liberation Sans", 24, 4));
}

TEST(BlockNames, RefusedWithTheBlockUnchanged) {
  calligo::testing::PinTestFonts();
  const std::vector<uint8_t> stream = SmallStream();
  std::optional<client::SharedBlock> block = client::SharedBlock::Create(kBlockBytes);
  ASSERT_TRUE(block && block->WriteRequest(stream, kUntouched));
  const std::string name = block->Name();  // "/calligo-..."
  const std::vector<uint8_t> before(block->Bytes().begin(), block->Bytes().end());

  const struct {
    const char* what;
    std::string argument;
  } cases[] = {
      {"slash inside", name + "/x"},
      {"folder in front", "/dev/shm" + name},
      {"parent folder", "/.." + name},
      {"dot", "."},
      {"dot dot", ".."},
      {"slash only", "/"},
      {"longer than a file name may be", name + std::string(NAME_MAX, 'x')},
      {"exactly one character too long", "/" + std::string(NAME_MAX + 1, 'y')},
      {"control characters", name + "\x01\x7f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HostEnd end = RunHostLimited({c.argument});
    EXPECT_EQ(end.ending, Ending::Exited);
    EXPECT_EQ(end.code, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), block->Bytes().begin()));
  }
  // The same block under its own name is served: the refusals above were
  // about the names.
  ASSERT_EQ(RunHostLimited({name}).ending, Ending::Exited);
  EXPECT_TRUE(client::DecodeReply(block->Bytes()));
}

// A shared-memory object of our own making with a chosen mode, removed again.
class ModedObject {
 public:
  explicit ModedObject(mode_t mode) {
    name_ = "/calligo-names-" + std::to_string(getpid());
    shm_unlink(name_.c_str());
    fd_ = shm_open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd_ < 0 || ftruncate(fd_, kBlockBytes) != 0) return;
    void* view = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED) return;
    data_ = static_cast<uint8_t*>(view);
    // The mode is set after the object is made, past the creation mask.
    if (fchmod(fd_, mode) != 0) return;
    ok_ = true;
  }
  ~ModedObject() {
    if (data_) munmap(data_, kBlockBytes);
    if (fd_ >= 0) close(fd_);
    shm_unlink(name_.c_str());
  }
  bool Ok() const { return ok_; }
  const std::string& Name() const { return name_; }
  std::span<uint8_t> Bytes() const { return {data_, kBlockBytes}; }
  void SetMode(mode_t mode) { ASSERT_EQ(fchmod(fd_, mode), 0); }

 private:
  std::string name_;
  int fd_ = -1;
  uint8_t* data_ = nullptr;
  bool ok_ = false;
};

// Permission bits do not bind root, so a test running as root starts the host
// as an ordinary user (nobody) against an object root owns; otherwise the
// host runs as this user against an object of its own.
TEST(BlockNames, ObjectWithoutWriteAccessIsRefused) {
  calligo::testing::PinTestFonts();
  const bool root = geteuid() == 0;
  const int user = root ? 65534 : -1;
  // Readable by the host's user, not writable by it.
  ModedObject object(root ? 0644 : 0400);
  ASSERT_TRUE(object.Ok());
  const std::vector<uint8_t> stream = SmallStream();
  std::memset(object.Bytes().data(), 0x5A, kBlockBytes);
  const uint32_t status = kUntouched;
  const uint32_t length = static_cast<uint32_t>(stream.size());
  std::memcpy(object.Bytes().data(), &status, 4);
  std::memcpy(object.Bytes().data() + 4, &length, 4);
  std::memcpy(object.Bytes().data() + 8, stream.data(), stream.size());
  const std::vector<uint8_t> before(object.Bytes().begin(), object.Bytes().end());

  const HostEnd end = RunHostLimited({object.Name()}, user);
  EXPECT_EQ(end.ending, Ending::Exited);
  EXPECT_EQ(end.code, 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), object.Bytes().begin()));

  // Given write access, the same host serves the same block.
  object.SetMode(root ? 0666 : 0600);
  const HostEnd served = RunHostLimited({object.Name()}, user);
  EXPECT_EQ(served.ending, Ending::Exited);
  EXPECT_TRUE(client::DecodeReply(object.Bytes()));
}

}  // namespace
}  // namespace calligo::hostile
