#include "client/host_runner.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace calligo::client {
namespace {

using Clock = std::chrono::steady_clock;

HostOutcome FromStatus(int status) {
  return WIFSIGNALED(status) ? HostOutcome::Signalled : HostOutcome::Exited;
}

// Waits for `pid` until `deadline`; true with its status when it ended.
bool WaitUntil(pid_t pid, Clock::time_point deadline, int& status) {
#ifdef SYS_pidfd_open
  // A pidfd becomes readable when the process ends: no polling delay.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{pidfd, POLLIN, 0};
      const int rc = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
      if (rc > 0) break;
      if (rc < 0 && errno != EINTR) break;
    }
    close(pidfd);
    return waitpid(pid, &status, WNOHANG) == pid;
  }
#endif
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(10000));
  }
}

}  // namespace

HostOutcome RunHost(const std::string& hostPath, const std::vector<std::string>& arguments,
                    std::chrono::milliseconds timeout, int* startError) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(hostPath.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (const int rc = posix_spawn(&pid, hostPath.c_str(), nullptr, nullptr, argv.data(), environ);
      rc != 0) {
    if (startError) *startError = rc;
    return HostOutcome::StartFailed;
  }
  int status = 0;
  if (WaitUntil(pid, Clock::now() + timeout, status)) return FromStatus(status);
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return HostOutcome::TimedOut;
}

}  // namespace calligo::client
