#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "client/host_runner.h"
#include "client/shared_block.h"

namespace calligo::client {
namespace {

using namespace std::chrono_literals;

TEST(SharedBlock, SparseNamedAndRemoved) {
  std::string name;
  {
    std::optional<SharedBlock> block = SharedBlock::Create(size_t{1} << 30);
    ASSERT_TRUE(block);
    name = block->Name();
    EXPECT_EQ(name.front(), '/');
    EXPECT_EQ(block->Bytes().size(), size_t{1} << 30);
    const std::vector<uint8_t> stream = {1, 2, 3};
    ASSERT_TRUE(block->WriteRequest(stream, 7));
    EXPECT_EQ(block->Word(0), 7u);
    EXPECT_EQ(block->Word(4), 3u);
    EXPECT_EQ(block->Bytes()[10], 3);

    // Only the touched page is backed by memory.
    struct stat st {};
    ASSERT_EQ(stat(("/dev/shm" + name).c_str(), &st), 0);
    EXPECT_LT(st.st_blocks * 512, 1 << 20);

    std::optional<SharedBlock> other = SharedBlock::Create(64);
    ASSERT_TRUE(other);
    EXPECT_NE(other->Name(), name);
    EXPECT_FALSE(other->WriteRequest(std::vector<uint8_t>(57, 0)));
    EXPECT_TRUE(other->WriteRequest(std::vector<uint8_t>(56, 0)));
  }
  struct stat st {};
  EXPECT_NE(stat(("/dev/shm" + name).c_str(), &st), 0);  // unlinked with the value
}

TEST(HostRunner, Outcomes) {
  const struct {
    const char* name;
    std::string path;
    std::vector<std::string> args;
    std::chrono::milliseconds timeout;
    HostOutcome outcome;
  } cases[] = {
      {"ends", "/bin/sh", {"-c", "exit 3"}, 10s, HostOutcome::Exited},
      {"killed by a signal", "/bin/sh", {"-c", "kill -9 $$"}, 10s, HostOutcome::Signalled},
      {"overruns", "/bin/sleep", {"10"}, 200ms, HostOutcome::TimedOut},
      {"missing", "/no/such/host", {}, 10s, HostOutcome::StartFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunHost(c.path, c.args, c.timeout), c.outcome);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
}

}  // namespace
}  // namespace calligo::client
