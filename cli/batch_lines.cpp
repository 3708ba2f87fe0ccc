#include "batch_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>

#include <nlohmann/json.hpp>

#include "calligo/request_json.h"
#include "exit_codes.h"

namespace calligo::cli::batch {
namespace {

bool IsControl(uint32_t code) { return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F); }

// The first control character in `s` (C0, DEL, or C1 written in UTF-8), or
// nullopt.
std::optional<uint32_t> FirstControl(std::string_view s) {
  // NUL first: it is the one that cuts the name the file system sees.
  if (s.find('\0') != std::string_view::npos) return 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (IsControl(b) && b < 0x80) return b;
    if (b == 0xC2 && i + 1 < s.size()) {
      const auto next = static_cast<uint8_t>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return next;
    }
  }
  return std::nullopt;
}

std::string CodeName(uint32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", code);
  return buffer;
}

std::string Quoted(std::string_view s) {
  std::string quoted(1, '"');
  quoted += Escaped(s);
  quoted += '"';
  return quoted;
}

std::string Joined(const std::vector<std::string>& parts, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) path += parts[i] + "/";
  return path;
}

// Identity of the file a line writes: the deepest folder that exists now,
// and the rest of the path below it.
struct PlaceKey {
  dev_t device;
  ino_t inode;
  std::string rest;
  auto operator<=>(const PlaceKey&) const = default;
};

std::optional<ImageFormat> FormatOfName(const std::string& name, std::string& why) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    why = "\"output\" " + Quoted(name) + " has no extension to tell the format: name it " +
          std::string(kImageFormats);
    return std::nullopt;
  }
  const FormatChoice choice = ChooseFormat(name, "");
  if (!choice.format) why = "\"output\": " + choice.problem;
  return choice.format;
}

// True when the request names any text: a text, prefix or suffix that is
// not an empty string.
bool NamesText(const nlohmann::ordered_json& document) {
  for (const char* field : {"text", "prefix", "suffix"}) {
    const auto it = document.find(field);
    if (it == document.end()) continue;
    if (!it->is_string() || !it->get_ref<const std::string&>().empty()) return true;
  }
  return false;
}

std::string FamilyOf(const nlohmann::ordered_json& document) {
  const auto font = document.find("fontInfo");
  if (font == document.end() || !font->is_object()) return {};
  const auto face = font->find("faceName");
  return face != font->end() && face->is_string() ? face->get<std::string>() : std::string();
}

// Reads one line into a job, or says what is wrong with it.
std::optional<Job> ReadLine(std::string_view text, const LineDefaults& defaults, LineOutcome& outcome,
                            std::string& why) {
  if (NestedDeeperThan(text, kMaxLineNesting)) {
    why = "nested more than " + std::to_string(kMaxLineNesting) + " levels deep";
    return std::nullopt;
  }
  nlohmann::ordered_json document;
  try {
    document = nlohmann::ordered_json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    const std::string what = e.what();
    const size_t detail = what.find("] ");
    why = "not valid JSON: " + (detail == std::string::npos ? what : what.substr(detail + 2));
    return std::nullopt;
  }
  if (!document.is_object()) {
    why = "expected a request object {...}";
    return std::nullopt;
  }
  const auto output = document.find("output");
  if (output == document.end() || !output->is_string()) {
    why = "\"output\" is missing or not a string: every line names its picture, e.g. \"output\": \"caption1.png\"";
    return std::nullopt;
  }
  outcome.output = output->get<std::string>();
  Job job;
  std::optional<OutputPlace> place = ParseOutputName(outcome.output, why);
  if (!place) return std::nullopt;
  const std::optional<ImageFormat> format = FormatOfName(place->name, why);
  if (!format) return std::nullopt;
  job.place = std::move(*place);
  job.format = *format;

  document.erase("output");
  if (!NamesText(document) && !defaults.hasText) {
    why = "nothing to render: the text is empty";
    return std::nullopt;
  }
  job.family = FamilyOf(document);
  if (job.family.empty()) job.family = defaults.family;
  job.request.reset(defaults.request ? calligo_request_copy(defaults.request.get()) : calligo_request_new());
  if (!job.request) {
    why = "out of memory";
    return std::nullopt;
  }
  // The depth was checked above, so writing the document out again is safe.
  std::string json;
  try {
    json = document.dump();
  } catch (const nlohmann::json::exception& e) {
    why = e.what();
    return std::nullopt;
  }
  if (calligo_request_set_json(job.request.get(), json.c_str()) != CALLIGO_OK) {
    why = calligo_last_error();
    return std::nullopt;
  }
  return job;
}

// Where the job's picture will be, as a key no two lines may share; nullopt
// with the reason when the place is refused.
std::optional<PlaceKey> ResolvePlace(int folder, const OutputPlace& place, dev_t batchDevice, ino_t batchInode,
                                     std::string& why) {
  size_t reached = 0;
  const UniqueFd deepest = OpenPlaceFolder(folder, place, /*create=*/false, reached, why);
  if (deepest.Get() < 0) return std::nullopt;
  struct stat s {};
  if (fstat(deepest.Get(), &s) != 0) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  PlaceKey key{s.st_dev, s.st_ino, ""};
  for (size_t i = reached; i < place.folders.size(); ++i) key.rest += place.folders[i] + "/";
  key.rest += place.name;
  if (reached < place.folders.size()) return key;  // the file's folder is still to be made

  struct stat target {};
  if (fstatat(deepest.Get(), place.name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0) {
    const std::string path = Quoted(Joined(place.folders, place.folders.size()) + place.name);
    if (S_ISLNK(target.st_mode)) {
      why = path + " is a symbolic link; pictures are not written through links";
      return std::nullopt;
    }
    if (S_ISDIR(target.st_mode)) {
      why = path + " is a folder";
      return std::nullopt;
    }
    if (!S_ISREG(target.st_mode)) {
      why = path + " is not a regular file";
      return std::nullopt;
    }
    if (target.st_dev == batchDevice && target.st_ino == batchInode) {
      why = path + " is the batch file itself";
      return std::nullopt;
    }
  } else if (errno != ENOENT) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  return key;
}

}  // namespace


UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

std::optional<OutputPlace> ParseOutputName(std::string_view output, std::string& why) {
  if (output.empty()) {
    why = "\"output\" is empty";
    return std::nullopt;
  }
  if (const std::optional<uint32_t> control = FirstControl(output)) {
    why = "\"output\" " + Quoted(output) + " holds the control character " + CodeName(*control) +
          (*control == 0 ? " (NUL)" : "") + "; file names here are printable text";
    return std::nullopt;
  }
  if (output.front() == '/') {
    why = "\"output\" " + Quoted(output) + " is an absolute path; give a path relative to the batch file's folder";
    return std::nullopt;
  }
  if (output.back() == '/') {
    why = "\"output\" " + Quoted(output) + " names a folder, not a file";
    return std::nullopt;
  }
  OutputPlace place;
  std::vector<std::string> parts;
  for (size_t start = 0; start <= output.size();) {
    size_t end = output.find('/', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view part = output.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      why = "\"output\" " + Quoted(output) + " steps out with \"..\"; pictures stay inside the batch file's folder";
      return std::nullopt;
    }
    parts.emplace_back(part);
  }
  if (parts.empty()) {
    why = "\"output\" " + Quoted(output) + " names a folder, not a file";
    return std::nullopt;
  }
  place.name = std::move(parts.back());
  parts.pop_back();
  place.folders = std::move(parts);
  return place;
}

UniqueFd OpenPlaceFolder(int root, const OutputPlace& place, bool create, size_t& reached, std::string& why) {
  UniqueFd current(fcntl(root, F_DUPFD_CLOEXEC, 0));
  reached = 0;
  if (current.Get() < 0) {
    why = std::strerror(errno);
    return {};
  }
  constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  for (const std::string& folder : place.folders) {
    int fd = openat(current.Get(), folder.c_str(), kFolderFlags);
    if (fd < 0 && errno == ENOENT) {
      if (!create) return current;
      if (mkdirat(current.Get(), folder.c_str(), 0777) != 0 && errno != EEXIST) {
        why = "cannot make the folder " + Quoted(Joined(place.folders, reached + 1)) + ": " + std::strerror(errno);
        return {};
      }
      fd = openat(current.Get(), folder.c_str(), kFolderFlags);
    }
    if (fd < 0) {
      const int error = errno;
      const std::string path = Quoted(Joined(place.folders, reached + 1));
      struct stat s {};
      if (fstatat(current.Get(), folder.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(s.st_mode)) {
        why = path + " is a symbolic link; pictures are not written through links";
      } else if (error == ENOTDIR) {
        why = path + " is not a folder";
      } else {
        why = "cannot open the folder " + path + ": " + std::strerror(error);
      }
      return {};
    }
    current = UniqueFd(fd);
    ++reached;
  }
  return current;
}

BatchLines ReadBatchLines(std::string_view text, int folder, dev_t batchDevice, ino_t batchInode,
                          const LineDefaults& defaults) {
  BatchLines lines;
  std::map<PlaceKey, size_t> lineOfPlace;
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    LineOutcome outcome;
    outcome.line = number;
    std::string why;
    std::optional<Job> job = ReadLine(line, defaults, outcome, why);
    if (job) {
      const std::optional<PlaceKey> key = ResolvePlace(folder, job->place, batchDevice, batchInode, why);
      if (!key) {
        job.reset();
      } else if (const auto seen = lineOfPlace.find(*key); seen != lineOfPlace.end()) {
        why = "this picture is written by line " + std::to_string(seen->second) + " already";
        job.reset();
      } else {
        lineOfPlace.emplace(*key, number);
      }
    }
    if (job) {
      job->outcome = lines.outcomes.size();
      lines.jobs.push_back(std::move(*job));
    } else {
      outcome.exitCode = kExitUsage;
      outcome.message = why;
    }
    lines.outcomes.push_back(std::move(outcome));
  }
  return lines;
}

}  // namespace calligo::cli::batch
