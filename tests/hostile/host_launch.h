#pragma once
// Starts the real host under a memory ceiling and waits for it with a
// time-out, keeping what the caller library's runner drops: the exit code.
// The host always exits with 0 on its own, so anything else is a sanitizer
// report (sanitizer builds) or a fault.
//
// The ceiling is RLIMIT_AS in ordinary builds. AddressSanitizer reserves far
// more address space than any ceiling would allow, so sanitizer builds bound
// resident memory through the sanitizer's own hard_rss_limit_mb instead.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CALLIGO_HOSTILE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(CALLIGO_HOSTILE_ASAN)
#define CALLIGO_HOSTILE_ASAN 1
#endif

extern char** environ;

namespace calligo::hostile {

// The host under test: the build's own, or another one named by
// CALLIGO_TEST_HOST (to run these tests against an installed or older host).
inline const std::string kHostPath = std::getenv("CALLIGO_TEST_HOST") != nullptr
                                         ? std::string(std::getenv("CALLIGO_TEST_HOST"))
                                         : std::string(CALLIGO_BUILD_DIR) + "/calligo-host";
// Room for the largest bitmap the pixel budget allows (1 GiB) and the host's
// own needs, besides the mapped block; a host that wants more is at fault.
inline constexpr size_t kMemoryCeilingMiB = 2048;
#ifdef CALLIGO_HOSTILE_ASAN
inline constexpr auto kHostTimeout = std::chrono::seconds(60);
#else
inline constexpr auto kHostTimeout = std::chrono::seconds(20);
#endif

enum class Ending { Exited, Signalled, TimedOut, StartFailed };

struct HostEnd {
  Ending ending = Ending::StartFailed;
  int code = -1;  // exit code or signal number
};

struct LaunchOptions {
  // A user id the child switches to before starting the host (only possible,
  // and only used, when this process runs as root).
  int runAsUser = -1;
  // The size of the block the host maps, allowed on top of the ceiling (the
  // mapping counts as address space, though sparse).
  size_t blockBytes = 0;
  size_t ceilingMiB = kMemoryCeilingMiB;
  // NAME=VALUE settings added to (or replacing those of) this process's
  // environment.
  std::vector<std::string> environment;
};

// A started host; Wait() must be called once.
class LaunchedHost {
 public:
  explicit LaunchedHost(const std::vector<std::string>& arguments, int runAsUser = -1,
                        size_t blockBytes = 0)
      : LaunchedHost(arguments, Options(runAsUser, blockBytes)) {}

  LaunchedHost(const std::vector<std::string>& arguments, const LaunchOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& setting : options.environment) {
        const size_t nameEnd = setting.find('=') + 1;
        replaced = replaced || entry.compare(0, nameEnd, setting, 0, nameEnd) == 0;
      }
      if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), options.environment.begin(), options.environment.end());
#ifdef CALLIGO_HOSTILE_ASAN
    std::string asan = "ASAN_OPTIONS=";
    for (auto it = env.begin(); it != env.end(); ++it) {
      if (it->rfind(asan, 0) == 0) {
        asan = *it + ":";
        env.erase(it);
        break;
      }
    }
    asan += "allocator_may_return_null=1:hard_rss_limit_mb=" + std::to_string(options.ceilingMiB);
    env.push_back(asan);
#endif
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{kHostPath};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int runAsUser = options.runAsUser;
#ifndef CALLIGO_HOSTILE_ASAN
    // Sanitizer builds bound resident memory instead.
    const rlim_t ceiling = (static_cast<rlim_t>(options.ceilingMiB) << 20) + options.blockBytes;
#endif

    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls from here to exec.
#ifndef CALLIGO_HOSTILE_ASAN
      struct rlimit limit {ceiling, ceiling};
      setrlimit(RLIMIT_AS, &limit);
#endif
      if (runAsUser >= 0) {
        if (setgid(static_cast<gid_t>(runAsUser)) != 0 || setuid(static_cast<uid_t>(runAsUser)) != 0) {
          _exit(126);
        }
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }

  // Sends `signal` to the host while it runs.
  void Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
  }

  HostEnd Wait() {
    if (pid_ < 0) return {};
    const auto deadline = std::chrono::steady_clock::now() + kHostTimeout;
    auto pause = std::chrono::microseconds(200);
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (r < 0 && errno != EINTR) return {};
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        return {Ending::TimedOut, SIGKILL};
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    if (WIFSIGNALED(status)) return {Ending::Signalled, WTERMSIG(status)};
    const int code = WEXITSTATUS(status);
    return {code == 127 || code == 126 ? Ending::StartFailed : Ending::Exited, code};
  }

 private:
  static LaunchOptions Options(int runAsUser, size_t blockBytes) {
    LaunchOptions options;
    options.runAsUser = runAsUser;
    options.blockBytes = blockBytes;
    return options;
  }

  pid_t pid_ = -1;
};

inline HostEnd RunHostLimited(const std::vector<std::string>& arguments, int runAsUser = -1,
                              size_t blockBytes = 0) {
  return LaunchedHost(arguments, runAsUser, blockBytes).Wait();
}

}  // namespace calligo::hostile
