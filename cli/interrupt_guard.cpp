#include "interrupt_guard.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace calligo::cli {
namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// What the handler needs, set only while the signals are held back. The
// block is removed by its path in the shared-memory folder: unlink() may be
// called from a signal handler, shm_unlink() is not promised to be.
char gBlockPath[512];
std::atomic<pid_t> gHost{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

void OnInterrupt(int signal) {
  const pid_t host = gHost.load();
  if (host > 0) kill(host, SIGKILL);
  if (gBlockPath[0] != '\0') unlink(gBlockPath);
  // End by the same signal, as if it had not been caught.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

using Clock = std::chrono::steady_clock;

}  // namespace

InterruptGuard::InterruptGuard() {
  sigemptyset(&signals_);
  for (const int s : kSignals) sigaddset(&signals_, s);
  sigprocmask(SIG_BLOCK, &signals_, &previousMask_);
  gBlockPath[0] = '\0';
  gHost = 0;
  for (int i = 0; i < 3; ++i) {
    if (sigaction(kSignals[i], nullptr, &previous_[i]) != 0) continue;
    if (!(previous_[i].sa_flags & SA_SIGINFO) && previous_[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigfillset(&action.sa_mask);
    installed_[i] = sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

InterruptGuard::~InterruptGuard() {
  sigprocmask(SIG_BLOCK, &signals_, nullptr);
  gBlockPath[0] = '\0';
  gHost = 0;
  for (int i = 0; i < 3; ++i) {
    if (installed_[i]) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

void InterruptGuard::SetBlock(const std::string& name) {
  const std::string path = "/dev/shm/" + (name.starts_with('/') ? name.substr(1) : name);
  if (!name.empty() && path.size() < sizeof gBlockPath) std::memcpy(gBlockPath, path.c_str(), path.size() + 1);
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

client::HostOutcome InterruptGuard::RunHost(const std::string& hostPath, const std::vector<std::string>& arguments,
                                            std::chrono::milliseconds timeout) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(hostPath.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Held back from before the host exists until its pid is known; the host
  // itself starts with calligo's own mask.
  sigprocmask(SIG_BLOCK, &signals_, nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &previousMask_);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, hostPath.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    return client::HostOutcome::StartFailed;
  }
  gHost = pid;
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);

  // A pidfd becomes readable when the host ends; without one, short sleeps.
  int pidfd = -1;
#ifdef SYS_pidfd_open
  pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
  const Clock::time_point deadline = Clock::now() + timeout;
  auto pause = std::chrono::microseconds(200);
  int status = 0;
  bool ended = false, timedOut = false;
  while (!ended) {
    // The host is reaped, and forgotten, with the signals held back: the
    // handler never sees a pid that may already name another process.
    sigprocmask(SIG_BLOCK, &signals_, nullptr);
    const pid_t r = waitpid(pid, &status, timedOut ? 0 : WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) {
      ended = true;
      gHost = 0;
    }
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    if (ended || timedOut) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      timedOut = true;
      continue;
    }
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    } else {
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
  }
  if (pidfd >= 0) close(pidfd);
  if (timedOut) return client::HostOutcome::TimedOut;
  return WIFSIGNALED(status) ? client::HostOutcome::Signalled : client::HostOutcome::Exited;
}

}  // namespace calligo::cli
