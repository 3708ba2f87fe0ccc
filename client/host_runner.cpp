#include "client/host_runner.h"

// How the host is started and waited for, whatever the calling program did
// with SIGCHLD.
//
// A program may ignore SIGCHLD (SIG_IGN) or set SA_NOCLDWAIT, as daemons
// often do; the kernel then reaps its children itself, waitpid answers
// ECHILD once the child has ended, and the pid may be handed to another
// process at any moment after. A program may also reap every child in its
// own SIGCHLD handler with waitpid(-1). Either takes the host's status away,
// and makes a later kill(pid) a shot in the dark.
//
// So the host comes with a pidfd from the moment it exists (CLONE_PIDFD; a
// pidfd_open after the start could already name another process). The wait
// is a poll on the pidfd, the stop is pidfd_send_signal, which can only ever
// reach this process, and ECHILD from waitpid is taken for what it means:
// the host has ended. How it ended is then asked of the pidfd
// (PIDFD_GET_INFO, kernels from 6.15); where the kernel cannot tell, it
// counts as an ordinary end, and the reply's status word, written last,
// decides whether there is a picture.
//
// The child shares our memory until it executes the host (CLONE_VM |
// CLONE_VFORK, like posix_spawn), on a stack of its own. Every signal is
// held back around the clone; the child resets every handler to the
// default before it lets signals in again, so no handler of ours runs in
// it, and then executes the host with the caller's signal mask. On a kernel
// without pidfds the host is waited for by pid, as before.

#include <poll.h>
#include <sys/ioctl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>

extern char** environ;

#ifndef CLONE_PIDFD
#define CLONE_PIDFD 0x00001000
#endif


namespace calligo::client {
namespace {

using Clock = std::chrono::steady_clock;

// The child's stack until it executes the host: resetting handlers and
// execve need little.
constexpr size_t kChildStackBytes = 64 * 1024;

struct ChildStart {
  const char* path;
  char* const* argv;
  sigset_t callerMask;
  int execError;  // written by the child when execve fails
};

int StartChild(void* argument) {
  ChildStart& start = *static_cast<ChildStart*>(argument);
  // A handler of the caller's must not run here, in memory we share.
  struct sigaction none {};
  none.sa_handler = SIG_DFL;
  sigemptyset(&none.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN &&
        old.sa_handler != SIG_DFL) {
      sigaction(s, &none, nullptr);
    }
  }
  pthread_sigmask(SIG_SETMASK, &start.callerMask, nullptr);
  execve(start.path, start.argv, environ);
  start.execError = errno;
  // The raw call: no exit handlers of the caller's run in the child.
  syscall(SYS_exit, 127);
  return 127;
}

// A started host: its pid, and a pidfd when the kernel gives one (-1 else).
struct Child {
  pid_t pid = -1;
  int pidfd = -1;
};

// Starts the host; on failure, the system's error number.
Child Start(const char* path, char* const* argv, int& error) {
  void* stack = mmap(nullptr, kChildStackBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    error = errno;
    return {};
  }
  ChildStart start{path, argv, {}, 0};
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &start.callerMask);
  void* top = static_cast<char*>(stack) + kChildStackBytes;
  const int flags = CLONE_VM | CLONE_VFORK | SIGCHLD;
  Child child;
  child.pid = clone(StartChild, top, flags | CLONE_PIDFD, &start, &child.pidfd);
  if (child.pid < 0 && errno == EINVAL) {  // a kernel without pidfds
    child.pidfd = -1;
    child.pid = clone(StartChild, top, flags, &start);
  }
  const int cloneError = errno;
  pthread_sigmask(SIG_SETMASK, &start.callerMask, nullptr);
  munmap(stack, kChildStackBytes);
  if (child.pid < 0) {
    error = cloneError;
    return {};
  }
  if (start.execError != 0) {  // the child has ended already: reap it
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (child.pidfd >= 0) close(child.pidfd);
    error = start.execError;
    return {};
  }
  return child;
}

// How an ended child ended, asked of its pidfd once someone else reaped it:
// the first fields of the kernel's struct pidfd_info (its version 0 layout).
struct PidfdInfo {
  uint64_t mask;
  uint64_t cgroupid;
  uint32_t ids[11];  // pid, tgid, ppid, then the user and group ids
  int32_t exitCode;  // a wait status
};
static_assert(sizeof(PidfdInfo) == 64);
constexpr uint64_t kPidfdInfoExit = 1u << 3;
constexpr unsigned long kPidfdGetInfo = _IOWR(0xFF, 11, PidfdInfo);

bool EndedBySignal(const Child& child) {
  if (child.pidfd < 0) return false;
  PidfdInfo info{};
  info.mask = kPidfdInfoExit;
  return ioctl(child.pidfd, kPidfdGetInfo, &info) == 0 && (info.mask & kPidfdInfoExit) != 0 &&
         WIFSIGNALED(info.exitCode);
}

// Reaps the child, waiting when `wait`; true once it has ended, with
// `signalled` telling how. ECHILD means it was reaped already (SIGCHLD
// ignored, or a handler of the caller's): it has ended all the same.
bool Reap(const Child& child, bool wait, bool& signalled) {
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(child.pid, &status, wait ? 0 : WNOHANG);
    if (r == child.pid) {
      signalled = WIFSIGNALED(status);
      return true;
    }
    if (r == 0) return false;
    if (errno == EINTR) continue;
    signalled = EndedBySignal(child);
    return true;
  }
}

// Waits until the child ends or `deadline` passes; true when it ended.
bool WaitUntil(const Child& child, Clock::time_point deadline, bool& signalled) {
  auto pause = std::chrono::microseconds(200);
  bool pollable = child.pidfd >= 0;
  for (;;) {
    if (Reap(child, false, signalled)) return true;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    if (pollable) {
      // Readable once the child has ended: no polling delay. A pidfd that
      // reads as ready while the child still runs (a kernel that cannot
      // poll one) is given up for short sleeps.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      pollfd p{child.pidfd, POLLIN, 0};
      const int rc = poll(&p, 1, static_cast<int>(std::min<long long>(ms, 1000)));
      if (rc == 0 || (rc < 0 && errno == EINTR)) continue;
      pollable = false;
      if (rc > 0) continue;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, left));
    pause = std::min(pause * 2, std::chrono::microseconds(10000));
  }
}

// Stops the child. Through the pidfd the signal reaches this child or, once
// it has been reaped, nobody.
void Stop(const Child& child) {
#ifdef SYS_pidfd_send_signal
  if (child.pidfd >= 0 &&
      (syscall(SYS_pidfd_send_signal, child.pidfd, SIGKILL, nullptr, 0) == 0 || errno != ENOSYS)) {
    return;
  }
#endif
  kill(child.pid, SIGKILL);
}

}  // namespace

HostOutcome RunHost(const std::string& hostPath, const std::vector<std::string>& arguments,
                    std::chrono::milliseconds timeout, int* startError) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(hostPath.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int error = 0;
  const Child child = Start(hostPath.c_str(), argv.data(), error);
  if (child.pid < 0) {
    if (startError) *startError = error;
    return HostOutcome::StartFailed;
  }
  bool signalled = false;
  HostOutcome outcome;
  if (WaitUntil(child, Clock::now() + timeout, signalled)) {
    outcome = signalled ? HostOutcome::Signalled : HostOutcome::Exited;
  } else {
    Stop(child);
    Reap(child, true, signalled);
    outcome = HostOutcome::TimedOut;
  }
  if (child.pidfd >= 0) close(child.pidfd);
  return outcome;
}

}  // namespace calligo::client
