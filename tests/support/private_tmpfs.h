#pragma once
// A small tmpfs for tests that need a full disk: `body` runs in a child
// process inside a private mount namespace, with a tmpfs of the given size
// mounted on a fresh folder that only the child sees. Where namespaces are
// not allowed (no privilege, no user namespaces) the result says so and the
// test skips.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace calligo::testing {

struct TmpfsRun {
  bool skipped = false;
  std::string failure;  // empty: the body passed
};

namespace detail {

inline bool WriteText(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// A private mount namespace: directly with privilege, else inside a user
// namespace that maps this user to root.
inline bool EnterMountNamespace() {
  if (unshare(CLONE_NEWNS) == 0) return true;
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  WriteText("/proc/self/setgroups", "deny");
  return WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

}  // namespace detail

// `body` gets the tmpfs folder and returns "" on success, otherwise what
// went wrong.
inline TmpfsRun InPrivateTmpfs(size_t bytes, const std::function<std::string(const std::string&)>& body) {
  std::string pattern = "/tmp/calligo-tmpfs-XXXXXX";
  TmpfsRun run;
  if (!mkdtemp(pattern.data())) {
    run.failure = "mkdtemp failed";
    return run;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    run.failure = "pipe failed";
    return run;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string result;
    int code = 0;
    if (!detail::EnterMountNamespace() || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", pattern.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) != 0) {
      code = 77;
      result = "no private mount namespace with a tmpfs here";
    } else {
      result = body(pattern);
    }
    (void)!write(fds[1], result.data(), result.size());
    close(fds[1]);
    _exit(code);
  }
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.failure.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    run.skipped = true;
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run.failure += " (the child ended abnormally)";
  }
  return run;
}

}  // namespace calligo::testing
