#include "platform/text/font_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>

#include "platform/text/text_strings.h"

namespace calligo::platform::detail {
namespace {

constexpr std::string_view kMagic = "calligo-font-index";
// Bumped whenever the records change meaning; an index of another version is
// ignored and rewritten.
constexpr int kVersion = 1;
// An index larger than this is not read: it cannot be one this code wrote
// for any plausible number of families.
constexpr size_t kMaxIndexBytes = size_t{4} << 20;

// The settings that change what fontconfig answers or how names resolve.
constexpr const char* kEnvironment[] = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT",
    "HOME",            "XDG_DATA_HOME",   "XDG_CONFIG_HOME",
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

// The whole file when it is a regular file of sensible size; opening does
// not block (O_NONBLOCK) and follows no final symbolic link.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxIndexBytes) {
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got == text.size()) out = std::move(text);
  }
  close(fd);
  return out;
}

bool MakeFolders(const std::string& folder) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at == folder.size() || folder[at] == '/') {
      const std::string part = folder.substr(0, at);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st{};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes `text` to a private temporary file beside `path` and renames it
// over `path`. Any failure leaves `path` as it was.
void WriteAtomically(const std::string& path, const std::string& text) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || !MakeFolders(path.substr(0, slash))) return;
  std::random_device random;
  const std::string temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(random());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = close(fd) == 0 && done == text.size();
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) unlink(temp.c_str());
}

}  // namespace

void FontIndex::Open(const std::string& nameSettings) {
  *this = FontIndex{};
  if (const char* dirs = std::getenv("CALLIGO_FONT_DIRS"); dirs != nullptr && dirs[0] != '\0') {
    return;
  }
  const std::string folder = CacheFolder();
  if (folder.empty()) return;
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
  char name[40];
  std::snprintf(name, sizeof name, "/fonts-%016llx.index",
                static_cast<unsigned long long>(Fnv1a(key_)));
  path_ = folder + name;
  enabled_ = true;
  if (std::optional<std::string> text = ReadSmallFile(path_)) {
    if (!Parse(*text)) {
      stamps_.clear();
      families_.clear();
      faces_.clear();
    }
  }
}

// Every record on its own line, fields apart by tabs, strings in hex:
//   calligo-font-index <version>
//   env <key>
//   path <path> <modified> <size>           (fontconfig's folders and configuration)
//   family <folded name> <spelling>          (empty spelling: no such family)
//   face <folded family> <style> <file> <index> <modified> <size>
//   end <number of records before it>
// Anything else, a stamp that no longer matches, or a missing end is a
// corrupt or stale index.
bool FontIndex::Parse(const std::string& text) {
  std::string_view rest = text;
  size_t records = 0;
  bool ended = false;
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
    } else if (kind == "path" && f.size() == 4) {
      const auto path = Unhex(f[1]);
      const auto modified = Number<int64_t>(f[2]);
      const auto size = Number<int64_t>(f[3]);
      if (!path || !modified || !size) return false;
      const FileStamp stamp{*modified, *size};
      if (!(StampOf(*path) == stamp)) return false;  // the folder or configuration changed
      stamps_.emplace_back(*path, stamp);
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
  return ended && !stamps_.empty();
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
                               const std::vector<std::string>& configuration) {
  if (!enabled_) return;
  TakeStamps(configuration);
  families_[ToUtf8(folded)] = spelling;
  Save();
}

void FontIndex::RememberFace(const std::u16string& foldedFamily, int32_t style,
                             const IndexedFace& face,
                             const std::vector<std::string>& configuration) {
  if (!enabled_) return;
  TakeStamps(configuration);
  faces_[{ToUtf8(foldedFamily), style}] = {face, StampOf(face.file)};
  Save();
}

// The answers held are those of the configuration as it is now. The stamps
// are taken on the first answer of this process, right after fontconfig read
// that configuration; when they differ from those the index was read with,
// what was read is stale and only the answers of this process stay.
void FontIndex::TakeStamps(const std::vector<std::string>& configuration) {
  if (stamped_) return;
  stamped_ = true;
  std::vector<std::pair<std::string, FileStamp>> now;
  now.reserve(configuration.size());
  for (const std::string& path : configuration) now.emplace_back(path, StampOf(path));
  if (now != stamps_) {
    families_.clear();
    faces_.clear();
  }
  stamps_ = std::move(now);
}

void FontIndex::Save() {
  // An index without folders could not be checked for staleness.
  if (!stamps_.empty()) WriteAtomically(path_, Serialize());
}

}  // namespace calligo::platform::detail
