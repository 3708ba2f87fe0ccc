#pragma once
// `calligo render --batch`, reading the lines: each line's request (through
// the library), its output name and the place in the batch folder it names.
//
// Output names come from the file, not from the person running the command,
// so they are held to the batch file's folder: no absolute path, no "..", no
// control character (a NUL would cut the name the file system sees), no link
// anywhere on the way (each folder is opened relative to the one above it
// without following links), no link, folder or device at the name itself,
// and no two lines writing one file, whatever names they reach it by (the
// folder's device and inode plus the name).

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch_report.h"
#include "calligo/calligo.h"
#include "output_format.h"

namespace calligo::cli::batch {

// The deepest a line may nest: a request nests five levels (a colour stop in
// a layer); checked on the text before anything parses it.
inline constexpr int kMaxLineNesting = 32;

// An open file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Where a picture goes: folders below the batch folder, then the file's name.
struct OutputPlace {
  std::vector<std::string> folders;
  std::string name;
};

// The output name as folders and a file name, or why it is refused.
std::optional<OutputPlace> ParseOutputName(std::string_view output, std::string& why);

// Opens the folder `place` names below `root`, one step at a time, following
// no link. With `create`, missing folders are made; without, the walk stops
// at the first missing one and `reached` says how many folders exist. An
// empty descriptor, with the reason in `why`, when a step is a link or not a
// folder or cannot be opened.
UniqueFd OpenPlaceFolder(int root, const OutputPlace& place, bool create, size_t& reached, std::string& why);

struct RequestFree {
  void operator()(calligo_request* r) const { calligo_request_free(r); }
};
using RequestHandle = std::unique_ptr<calligo_request, RequestFree>;

// One line that will be rendered.
struct Job {
  size_t outcome = 0;  // its entry in the outcomes
  OutputPlace place;
  ImageFormat format = ImageFormat::Png;
  RequestHandle request;
  std::string family;  // the font family the line names; empty: the default
};

struct BatchLines {
  std::vector<Job> jobs;
  std::vector<LineOutcome> outcomes;  // one per non-empty line, in order
};

// What every line starts from: the request the command's style options
// make (--font, --size, --face, --canvas, --fit, ...), whose fields a line's
// own replace.
struct LineDefaults {
  RequestHandle request;  // null: each line starts from a new request
  bool hasText = false;   // the options give a text, so a line may leave it out
  std::string family;     // the font family the options name; empty: none
};

// Reads every line of the batch file. `folder` is the batch file's folder
// (open), `batchFile` the batch file's own device and inode, which no line
// may overwrite.
BatchLines ReadBatchLines(std::string_view text, int folder, dev_t batchDevice, ino_t batchInode,
                          const LineDefaults& defaults = {});

}  // namespace calligo::cli::batch
