#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

namespace calligo::pictures {
namespace {

std::string Reason(int error) { return std::strerror(error); }

// Writes every byte; 0 on success, otherwise the errno.
int WriteAll(int fd, std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

// A name no other writer picks: the process, a counter and a random part.
std::string TemporaryName() {
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<uint64_t>(getpid())};
  char name[64];
  std::snprintf(name, sizeof name, ".calligo-%d-%llx-%08llx.tmp", static_cast<int>(getpid()),
                static_cast<unsigned long long>(counter.fetch_add(1)),
                static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
  return name;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int Get() const { return fd_; }
  // Closes now and reports the error close saw (a delayed write error).
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && close(fd) != 0 ? errno : 0;
  }

 private:
  int fd_;
};

std::string DirectWrite(const std::string& path, std::span<const uint8_t> bytes) {
  Descriptor fd(open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.Get() < 0) return Reason(errno);
  if (const int error = WriteAll(fd.Get(), bytes)) return Reason(error);
  if (const int error = fd.Close()) return Reason(error);
  return {};
}

}  // namespace

PendingFile::PendingFile(PendingFile&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)), fd_(std::exchange(other.fd_, -1)),
      temporary_(std::move(other.temporary_)), name_(std::move(other.name_)) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    folder_ = std::exchange(other.folder_, -1);
    fd_ = std::exchange(other.fd_, -1);
    temporary_ = std::move(other.temporary_);
    name_ = std::move(other.name_);
  }
  return *this;
}

PendingFile::~PendingFile() { Abandon(); }

void PendingFile::Abandon() {
  if (fd_ >= 0) {
    close(fd_);
    unlinkat(folder_, temporary_.c_str(), 0);
  }
  if (folder_ >= 0) close(folder_);
  fd_ = -1;
  folder_ = -1;
}

std::string PendingFile::Commit() {
  if (fd_ < 0) return "nothing to write";
  // Any failure: the temporary file goes, the old file stays.
  auto fail = [&](int error) {
    Abandon();
    return Reason(error);
  };
  if (fdatasync(fd_) != 0) return fail(errno);
  const int fd = std::exchange(fd_, -1);
  if (close(fd) != 0) {
    const int error = errno;
    unlinkat(folder_, temporary_.c_str(), 0);
    Abandon();
    return Reason(error);
  }
  if (renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
    const int error = errno;
    unlinkat(folder_, temporary_.c_str(), 0);
    Abandon();
    return Reason(error);
  }
  Abandon();
  return {};
}

PendingFile BeginFileAt(int folder, const std::string& name, std::span<const uint8_t> bytes, std::string& why) {
  why.clear();
  PendingFile pending;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    why = "\"" + name + "\" is not a file name";
    return pending;
  }
  struct stat old {};
  bool replacing = false;
  if (fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(old.st_mode)) {
      why = "it is a symbolic link; pictures are not written through links";
    } else if (S_ISDIR(old.st_mode)) {
      why = "it is a folder";
    } else if (!S_ISREG(old.st_mode)) {
      why = "it is not a regular file";
    }
    if (!why.empty()) return pending;
    replacing = true;
  } else if (errno != ENOENT) {
    why = Reason(errno);
    return pending;
  }

  pending.folder_ = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (pending.folder_ < 0) {
    why = Reason(errno);
    return pending;
  }
  for (int attempt = 0; attempt < 16 && pending.fd_ < 0; ++attempt) {
    pending.temporary_ = TemporaryName();
    pending.fd_ = openat(folder, pending.temporary_.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (pending.fd_ < 0 && errno != EEXIST) {
      why = Reason(errno);
      return pending;
    }
  }
  if (pending.fd_ < 0) {
    why = Reason(EEXIST);
    return pending;
  }
  pending.name_ = name;
  // A replaced file keeps its permissions.
  if (replacing) (void)fchmod(pending.fd_, old.st_mode & 07777);
  if (const int error = WriteAll(pending.fd_, bytes)) {
    why = Reason(error);
    pending.Abandon();
    return pending;
  }
  // The write-back starts now rather than at the commit, so that by then
  // the bytes are on their way, and files started one after another share
  // the file system's commit to the disk. Only a hint: the commit syncs.
  (void)sync_file_range(pending.fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  return pending;
}

std::string WriteFileAtomicallyAt(int folder, const std::string& name, std::span<const uint8_t> bytes) {
  std::string why;
  PendingFile pending = BeginFileAt(folder, name, bytes, why);
  if (pending.Empty()) return why;
  return pending.Commit();
}

std::string WriteFileAtomically(const std::string& given, std::span<const uint8_t> bytes) {
  if (given.empty()) return "the file name is empty";
  std::string path = given;
  struct stat s {};
  if (lstat(path.c_str(), &s) == 0 && S_ISLNK(s.st_mode)) {
    // The person's own link: the file it leads to is replaced.
    if (char* real = realpath(path.c_str(), nullptr)) {
      path = real;
      std::free(real);
    }
  }
  if (stat(path.c_str(), &s) == 0) {
    if (S_ISDIR(s.st_mode)) return "it is a folder";
    if (!S_ISREG(s.st_mode)) return DirectWrite(path, bytes);
  }
  const size_t slash = path.rfind('/');
  const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return "it names a folder, not a file";
  Descriptor folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) return "its folder " + folderPath + ": " + Reason(errno);
  return WriteFileAtomicallyAt(folder.Get(), name, bytes);
}

}  // namespace calligo::pictures
