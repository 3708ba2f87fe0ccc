#include "platform/text/font_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <string_view>
#include <utility>

#include "platform/text/read_fully.h"
#include "platform/text/text_strings.h"

namespace calligo::platform::detail {
namespace {

constexpr std::string_view kMagic = "calligo-font-index";
// Bumped whenever the records change meaning; an index of another version is
// ignored and rewritten.
constexpr int kVersion = 2;
// An index larger than this is neither read nor written. What keeps a real
// one far below it: the caps on names below, and the installed families.
constexpr size_t kMaxIndexBytes = size_t{1} << 20;
// Names that resolve to no family are remembered up to this many (the first
// ones asked for); later misses go to fontconfig again. Without a cap every
// distinct name a caller tries would grow the index and rewrite it.
constexpr size_t kMaxMisses = 64;
// Names that resolve to a family, and faces: bounded by what is installed,
// but a cap keeps a pathological configuration from growing the index.
constexpr size_t kMaxFamilies = 2048;
constexpr size_t kMaxFaces = 4096;
// Index files of other settings: one not written for this long is removed by
// the next process that starts an index file, and beyond this many files the
// oldest go. Any of them is only a cache; removing one costs a rebuild.
constexpr int64_t kStaleAfterSeconds = int64_t{30} * 24 * 3600;
constexpr size_t kMaxIndexFiles = 8;
// A temporary file this old was left by a writer that died.
constexpr int64_t kStaleTemporarySeconds = 3600;

constexpr std::string_view kIndexPrefix = "fonts-";
constexpr std::string_view kIndexSuffix = ".index";

// The settings that change what fontconfig answers or how names resolve.
constexpr const char* kEnvironment[] = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME",
    "XDG_DATA_HOME",   "XDG_CONFIG_HOME", "CALLIGO_FONT_FILES",
};

std::string Hex(std::string_view s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::optional<std::string> Unhex(std::string_view s) {
  if (s.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size() / 2);
  for (size_t i = 0; i < s.size(); i += 2) {
    const int hi = digit(s[i]), lo = digit(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

template <typename T>
std::optional<T> Number(std::string_view s) {
  T v{};
  const auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (err != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos
                                                                     : tab - start));
    if (tab == std::string_view::npos) return out;
    start = tab + 1;
  }
}

// 64-bit FNV-1a: names the index file of an environment. The key itself is
// stored inside and compared, so a collision only costs a rebuild.
uint64_t Fnv1a(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

std::string CacheFolder() {
  // Only absolute paths count, as the base-directory convention asks.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::string(xdg) + "/calligo";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::string(home) + "/.cache/calligo";
  }
  return {};
}

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool OwnedByUsAlone(const struct stat& st) {
  return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Says once per process why the index is not used.
void NoteUntrusted(const std::string& folder) {
  static bool noted = false;
  if (noted) return;
  noted = true;
  std::fprintf(stderr,
               "calligo: note: fonts are looked up without an index: %s belongs to another user "
               "or others may write to it\n",
               folder.c_str());
}

bool MakeFolders(const std::string& folder) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at == folder.size() || folder[at] == '/') {
      const std::string part = folder.substr(0, at);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

// The cache folder, opened without following a final link, when this user
// owns it and no one else may write to it; everything in it is then reached
// through this descriptor, so the folder cannot be swapped underneath. With
// `create`, a missing folder is made (private) first. A folder that exists
// but fails the test gets one note.
Fd OpenTrustedFolder(const std::string& folder, bool create) {
  if (create && !MakeFolders(folder)) return Fd{};
  Fd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st{};
  if (fd && fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode) && OwnedByUsAlone(st)) return fd;
  if (fd || errno == ELOOP) NoteUntrusted(folder);
  return Fd{};
}

// The whole file when it is a regular file of sensible size that this user
// owns alone; opening does not block (O_NONBLOCK) and follows no link.
std::optional<std::string> ReadIndexFile(int folder, const std::string& name, bool& exists) {
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  exists = fd >= 0 || errno != ENOENT;
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && OwnedByUsAlone(st) &&
      static_cast<size_t>(st.st_size) <= kMaxIndexBytes) {
    std::string text(static_cast<size_t>(st.st_size), '\0');
    if (ReadFully(fd, text.data(), text.size()) == text.size()) out = std::move(text);
  }
  close(fd);
  return out;
}

// Writes `text` to a private temporary file in the folder and renames it
// over `name`. Any failure leaves the index as it was.
bool WriteAtomically(int folder, const std::string& name, const std::string& text) {
  std::random_device random;
  const std::string temp =
      name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(random());
  const int fd = openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = close(fd) == 0 && done == text.size();
  if (!ok || renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
    unlinkat(folder, temp.c_str(), 0);
    return false;
  }
  return true;
}

// Removes the index files of other settings not written for a long time, the
// oldest of them beyond kMaxIndexFiles, and temporary files left by writers
// that died. `keep` is the index just written.
void PruneIndexFiles(int folder, const std::string& keep) {
  const int listing = dup(folder);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return;
  }
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::vector<std::pair<int64_t, std::string>> indexes;  // (written, name)
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == keep || !name.starts_with(kIndexPrefix)) continue;
    struct stat st{};
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const int64_t age = now - static_cast<int64_t>(st.st_mtim.tv_sec);
    if (name.find(".tmp-") != std::string::npos) {
      if (age > kStaleTemporarySeconds) unlinkat(folder, name.c_str(), 0);
    } else if (name.ends_with(kIndexSuffix)) {
      if (age > kStaleAfterSeconds) {
        unlinkat(folder, name.c_str(), 0);
      } else {
        indexes.emplace_back(static_cast<int64_t>(st.st_mtim.tv_sec), name);
      }
    }
  }
  closedir(dir);
  // The newest kMaxIndexFiles - 1 stay, besides the one just written.
  std::sort(indexes.begin(), indexes.end(), std::greater<>());
  for (size_t i = kMaxIndexFiles - 1; i < indexes.size(); ++i) {
    unlinkat(folder, indexes[i].second.c_str(), 0);
  }
}

std::vector<std::pair<std::string, FileStamp>> StampsOf(const std::vector<std::string>& paths) {
  std::vector<std::pair<std::string, FileStamp>> out;
  out.reserve(paths.size());
  for (const std::string& path : paths) out.emplace_back(path, StampOf(path));
  return out;
}

}  // namespace

void FontIndex::Open(const std::string& nameSettings) {
  *this = FontIndex{};
  if (const char* dirs = std::getenv("CALLIGO_FONT_DIRS"); dirs != nullptr && dirs[0] != '\0') {
    return;
  }
  folder_ = CacheFolder();
  if (folder_.empty()) return;
  key_ = std::to_string(kVersion);
  for (const char* name : kEnvironment) {
    const char* value = std::getenv(name);
    key_ += '\n';
    key_ += name;
    if (value != nullptr) {
      key_ += '=';
      key_ += value;
    }
  }
  key_ += '\n';
  key_ += nameSettings;
  char name[48];
  std::snprintf(name, sizeof name, "%.*s%016llx%.*s", static_cast<int>(kIndexPrefix.size()),
                kIndexPrefix.data(), static_cast<unsigned long long>(Fnv1a(key_)),
                static_cast<int>(kIndexSuffix.size()), kIndexSuffix.data());
  name_ = name;
  path_ = folder_ + "/" + name_;
  // A folder that is not there yet is made when the first answer is saved.
  struct stat st{};
  const bool folderExists = lstat(folder_.c_str(), &st) == 0;
  Fd folder = folderExists ? OpenTrustedFolder(folder_, false) : Fd{};
  if (folderExists && !folder) {
    path_.clear();
    return;
  }
  enabled_ = true;
  if (!folder) return;
  if (std::optional<std::string> text = ReadIndexFile(folder.get(), name_, existed_)) {
    if (!Parse(*text)) {
      places_.clear();
      stamps_.clear();
      families_.clear();
      faces_.clear();
    }
  }
}

// Every record on its own line, fields apart by tabs, strings in hex:
//   calligo-font-index <version>
//   env <key>
//   place <path> <modified> <size>          (a font folder or extra font file)
//   path <path> <modified> <size>           (configuration, read or optional)
//   family <folded name> <spelling>          (empty spelling: no such family)
//   face <folded family> <style> <file> <index> <modified> <size>
//   end <number of records before it>
// Anything else, a stamp that no longer matches, a face outside every font
// place, or a missing end is a corrupt or stale index.
bool FontIndex::Parse(const std::string& text) {
  std::string_view rest = text;
  size_t records = 0;
  bool ended = false;
  std::vector<std::pair<std::string, IndexedFace>> faceFiles;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    if (nl == std::string_view::npos || ended) return false;
    const std::vector<std::string_view> f = Fields(rest.substr(0, nl));
    rest.remove_prefix(nl + 1);
    const std::string_view kind = f[0];
    if (records == 0) {
      if (f.size() != 2 || kind != kMagic || Number<int>(f[1]) != kVersion) return false;
    } else if (records == 1) {
      const auto key = f.size() == 2 && kind == "env" ? Unhex(f[1]) : std::nullopt;
      if (!key || *key != key_) return false;
    } else if ((kind == "path" || kind == "place") && f.size() == 4) {
      const auto path = Unhex(f[1]);
      const auto modified = Number<int64_t>(f[2]);
      const auto size = Number<int64_t>(f[3]);
      if (!path || !modified || !size) return false;
      const FileStamp stamp{*modified, *size};
      if (!(StampOf(*path) == stamp)) return false;  // the folder or configuration changed
      (kind == "path" ? stamps_ : places_).emplace_back(*path, stamp);
    } else if (kind == "family" && f.size() == 3) {
      const auto name = Unhex(f[1]);
      const auto spelling = Unhex(f[2]);
      if (!name || !spelling) return false;
      families_[*name] = *spelling;
    } else if (kind == "face" && f.size() == 7) {
      const auto family = Unhex(f[1]);
      const auto style = Number<int32_t>(f[2]);
      const auto file = Unhex(f[3]);
      const auto index = Number<int>(f[4]);
      const auto modified = Number<int64_t>(f[5]);
      const auto size = Number<int64_t>(f[6]);
      if (!family || !style || *style < 0 || *style > 3 || !file || file->empty() || !index ||
          *index < 0 || !modified || !size) {
        return false;
      }
      faces_[{*family, *style}] = {{*file, *index}, {*modified, *size}};
    } else if (kind == "end" && f.size() == 2) {
      if (Number<size_t>(f[1]) != records) return false;
      ended = true;
    } else {
      return false;
    }
    ++records;
  }
  // An index without folders was not written by a started fontconfig.
  if (!ended || stamps_.empty() || places_.empty()) return false;
  for (const auto& [key, entry] : faces_) {
    if (!InFontPlace(entry.face.file)) return false;
  }
  return true;
}

// Whether `file` is one of the font places or lies inside one of the font
// folders, judged by the path as written: absolute, without "." or ".."
// steps that could lead out of a folder.
bool FontIndex::InFontPlace(const std::string& file) const {
  if (file.empty() || file[0] != '/' || file.find("/./") != std::string::npos ||
      file.find("/../") != std::string::npos || file.ends_with("/.") || file.ends_with("/..")) {
    return false;
  }
  for (const auto& [place, stamp] : places_) {
    if (file == place) return true;
    const std::string folder = place.ends_with('/') ? place : place + "/";
    if (file.size() > folder.size() && file.starts_with(folder)) return true;
  }
  return false;
}

std::string FontIndex::Serialize() const {
  std::string out;
  size_t records = 0;
  auto line = [&](std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view f : fields) {
      if (!first) out += '\t';
      out += f;
      first = false;
    }
    out += '\n';
    ++records;
  };
  line({kMagic, std::to_string(kVersion)});
  line({"env", Hex(key_)});
  for (const auto& [path, stamp] : places_) {
    line({"place", Hex(path), std::to_string(stamp.modified), std::to_string(stamp.size)});
  }
  for (const auto& [path, stamp] : stamps_) {
    line({"path", Hex(path), std::to_string(stamp.modified), std::to_string(stamp.size)});
  }
  for (const auto& [name, spelling] : families_) line({"family", Hex(name), Hex(spelling)});
  for (const auto& [key, entry] : faces_) {
    line({"face", Hex(key.first), std::to_string(key.second), Hex(entry.face.file),
          std::to_string(entry.face.index), std::to_string(entry.stamp.modified),
          std::to_string(entry.stamp.size)});
  }
  line({"end", std::to_string(records)});
  return out;
}

std::optional<std::string> FontIndex::Family(const std::u16string& folded) const {
  if (!enabled_) return std::nullopt;
  auto it = families_.find(ToUtf8(folded));
  if (it == families_.end()) return std::nullopt;
  return it->second;
}

std::optional<IndexedFace> FontIndex::Face(const std::u16string& foldedFamily, int32_t style) const {
  if (!enabled_) return std::nullopt;
  auto it = faces_.find({ToUtf8(foldedFamily), style});
  if (it == faces_.end() || !(StampOf(it->second.face.file) == it->second.stamp)) {
    return std::nullopt;
  }
  return it->second.face;
}

void FontIndex::RememberFamily(const std::u16string& folded, const std::string& spelling,
                               const FontConfiguration& configuration) {
  if (!enabled_) return;
  bool changed = TakeStamps(configuration);
  const std::string name = ToUtf8(folded);
  auto it = families_.find(name);
  if (it != families_.end()) {
    changed |= it->second != spelling;
    it->second = spelling;
  } else {
    const size_t misses = static_cast<size_t>(
        std::count_if(families_.begin(), families_.end(), [](const auto& e) { return e.second.empty(); }));
    const bool room = spelling.empty() ? misses < kMaxMisses : families_.size() - misses < kMaxFamilies;
    if (room) {
      families_.emplace(name, spelling);
      changed = true;
    }
  }
  if (changed) Save();
}

void FontIndex::RememberFace(const std::u16string& foldedFamily, int32_t style,
                             const IndexedFace& face, const FontConfiguration& configuration) {
  if (!enabled_) return;
  bool changed = TakeStamps(configuration);
  const FaceEntry entry{face, StampOf(face.file)};
  const auto key = std::make_pair(ToUtf8(foldedFamily), style);
  auto it = faces_.find(key);
  if (it != faces_.end()) {
    const bool same = it->second.face.file == face.file && it->second.face.index == face.index &&
                      it->second.stamp == entry.stamp;
    if (!same) {
      it->second = entry;
      changed = true;
    }
  } else if (faces_.size() < kMaxFaces && InFontPlace(face.file)) {
    faces_.emplace(key, entry);
    changed = true;
  }
  if (changed) Save();
}

// The answers held are those of the configuration as it is now. The stamps
// are taken on the first answer of this process, right after fontconfig read
// that configuration; when they differ from those the index was read with,
// what was read is stale and only the answers of this process stay. True
// when that changed what the index holds.
bool FontIndex::TakeStamps(const FontConfiguration& configuration) {
  if (stamped_) return false;
  stamped_ = true;
  Stamps places = StampsOf(configuration.fontPlaces);
  Stamps files = StampsOf(configuration.files);
  if (places == places_ && files == stamps_) return false;
  families_.clear();
  faces_.clear();
  places_ = std::move(places);
  stamps_ = std::move(files);
  return true;
}

void FontIndex::Save() {
  // An index without folders could not be checked for staleness.
  if (stamps_.empty() || places_.empty()) return;
  const std::string text = Serialize();
  if (text.size() > kMaxIndexBytes) return;
  Fd folder = OpenTrustedFolder(folder_, true);
  if (!folder) {
    enabled_ = false;
    return;
  }
  if (WriteAtomically(folder.get(), name_, text) && !existed_) {
    existed_ = true;
    PruneIndexFiles(folder.get(), name_);
  }
}

}  // namespace calligo::platform::detail
