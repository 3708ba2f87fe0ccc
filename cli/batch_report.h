#pragma once
// `calligo render --batch`, reporting: what became of each line, the
// progress line on a terminal, and the summary. Names and messages that come
// from the batch file are printed escaped, so a line cannot add lines of its
// own to the report or send escape sequences to the terminal.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace calligo::cli::batch {

// What became of one line, in the order the summary lists them.
struct LineOutcome {
  size_t line = 0;       // 1-based line number in the file
  int exitCode = -1;     // -1: not done yet
  std::string output;    // as the line names it
  std::string message;   // the error, or "WxH"
  std::string warnings;  // a picture's warnings, one a line (none: empty)
  double milliseconds = 0;
};

// `text` with every control character (C0, DEL, C1) and every byte that is
// not UTF-8 written as an escape (\n, \t, \x1b, \u0085), so that it prints on
// one line and drives no terminal; a backslash is doubled, so that the
// escapes are unambiguous, unless `backslashes` is false (text that holds
// escaped names already).
std::string Escaped(std::string_view text, bool backslashes = true);

// A message from the library or the system, possibly of several lines, as one
// line: its lines joined with "; ", control characters escaped (backslashes
// kept as they are: names in messages are escaped where they are quoted).
std::string OneLine(std::string_view message);

class ProgressLine {
 public:
  ProgressLine(std::ostream& err, size_t total);
  void Update(size_t done, size_t failed);
  void Clear();

 private:
  std::ostream& err_;
  size_t total_;
  bool shown_;
};

struct RunFigures {
  double seconds = 0;
  size_t workers = 0;
};

// Rendered lines to `out` ("line N: OUTPUT: WxH"), failed ones to `err`
// ("calligo render --batch: FILE:N: OUTPUT: why"), then the summary line.
// Returns the exit code: 0, or that of the first line that failed.
int Report(const std::vector<LineOutcome>& outcomes, const std::string& batchFile, const RunFigures& figures,
           std::ostream& out, std::ostream& err);

}  // namespace calligo::cli::batch
