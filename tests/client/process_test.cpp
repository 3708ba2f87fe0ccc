#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>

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

// Each outcome, whatever the calling program did with SIGCHLD: a program that
// ignores it (or sets SA_NOCLDWAIT) has its children reaped by the kernel,
// and one that reaps every child in its own handler takes their status.
void ReapEveryChild(int) {
  const int saved = errno;
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  errno = saved;
}

TEST(HostRunner, OutcomesWhateverTheCallerDoesWithChildSignals) {
  const struct {
    const char* name;
    std::string path;
    std::vector<std::string> args;
    std::chrono::milliseconds timeout;
    HostOutcome outcome;
  } cases[] = {
      {"ends", "/bin/sh", {"-c", "exit 3"}, 10s, HostOutcome::Exited},
      {"ends after a while", "/bin/sh", {"-c", "sleep 0.3"}, 10s, HostOutcome::Exited},
      {"killed by a signal", "/bin/sh", {"-c", "kill -9 $$"}, 10s, HostOutcome::Signalled},
      {"overruns", "/bin/sleep", {"10"}, 300ms, HostOutcome::TimedOut},
      {"missing", "/no/such/host", {}, 10s, HostOutcome::StartFailed},
  };
  const struct {
    const char* name;
    void (*handler)(int);
    int flags;
  } callers[] = {
      {"SIGCHLD default", SIG_DFL, 0},
      {"SIGCHLD ignored", SIG_IGN, 0},
      {"SA_NOCLDWAIT", SIG_DFL, SA_NOCLDWAIT},
      {"a handler reaping every child", ReapEveryChild, SA_RESTART},
  };
  for (const auto& caller : callers) {
    SCOPED_TRACE(caller.name);
    struct sigaction action {}, previous {};
    action.sa_handler = caller.handler;
    action.sa_flags = caller.flags;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &action, &previous), 0);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const auto start = std::chrono::steady_clock::now();
      int startError = 0;
      EXPECT_EQ(RunHost(c.path, c.args, c.timeout, &startError), c.outcome);
      const auto took = std::chrono::steady_clock::now() - start;
      EXPECT_LT(took, 5s);
      // Stopped for the time-out only once it has passed, never early.
      if (c.outcome == HostOutcome::TimedOut) {
        EXPECT_GE(took, c.timeout);
      }
      if (c.outcome == HostOutcome::StartFailed) {
        EXPECT_EQ(startError, ENOENT);
      }
    }
    sigaction(SIGCHLD, &previous, nullptr);
  }
}

// The host starts with the caller's signal mask, as after posix_spawn: the
// clone holds every signal back while it runs, and a host left with them
// held would never see its own deadline's SIGALRM.
TEST(HostRunner, HostStartsWithTheCallersSignalMask) {
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  // A shell resets its mask at start; the probe ends itself by a signal
  // unless exactly SIGUSR2 is held back.
  const HostOutcome held =
      RunHost("/usr/bin/python3",
              {"-c",
               "import os, signal\n"
               "if signal.pthread_sigmask(signal.SIG_BLOCK, []) != {signal.SIGUSR2}:\n"
               "    os.kill(os.getpid(), signal.SIGKILL)"},
              10s);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  EXPECT_EQ(held, HostOutcome::Exited);
}

}  // namespace
}  // namespace calligo::client
