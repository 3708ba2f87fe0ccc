#include "batch_report.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "calligo/text_codec.h"
#include "exit_codes.h"

namespace calligo::cli::batch {

std::string Escaped(std::string_view text, bool backslashes) {
  std::string out;
  out.reserve(text.size());
  char buffer[16];
  for (size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const size_t length = Utf8At(text, i, code);
    if (length == 0) {
      std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<uint8_t>(text[i]));
      out += buffer;
      ++i;
      continue;
    }
    if (code == '\\' && backslashes) {
      out += "\\\\";
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\r') {
      out += "\\r";
    } else if (code == '\t') {
      out += "\\t";
    } else if (code < 0x20 || code == 0x7F) {
      std::snprintf(buffer, sizeof buffer, "\\x%02x", code);
      out += buffer;
    } else if (code >= 0x80 && code <= 0x9F) {
      std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
      out += buffer;
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string OneLine(std::string_view message) {
  std::string joined;
  size_t start = 0;
  while (start <= message.size()) {
    size_t end = message.find('\n', start);
    if (end == std::string_view::npos) end = message.size();
    std::string_view line = message.substr(start, end - start);
    while (!line.empty() && (line.front() == ' ' || line.front() == '-' || line.front() == '\r')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    if (!line.empty()) {
      if (!joined.empty()) joined += joined.back() == ':' ? " " : "; ";
      joined += Escaped(line, /*backslashes=*/false);
    }
    start = end + 1;
  }
  return joined;
}

ProgressLine::ProgressLine(std::ostream& err, size_t total)
    : err_(err), total_(total), shown_(&err == &std::cerr && isatty(STDERR_FILENO) != 0) {}

void ProgressLine::Update(size_t done, size_t failed) {
  if (!shown_) return;
  err_ << "\rcalligo render --batch: " << done << "/" << total_ << " rendered"
       << (failed ? ", " + std::to_string(failed) + " failed" : std::string()) << std::flush;
}

void ProgressLine::Clear() {
  if (shown_) err_ << "\r\033[K" << std::flush;
}

int Report(const std::vector<LineOutcome>& outcomes, const std::string& batchFile, const RunFigures& figures,
           std::ostream& out, std::ostream& err) {
  int exitCode = kExitOk;
  size_t rendered = 0;
  double renderMs = 0;
  const std::string file = Escaped(batchFile);
  for (const LineOutcome& o : outcomes) {
    if (o.exitCode == kExitOk) {
      ++rendered;
      renderMs += o.milliseconds;
      out << "line " << o.line << ": " << Escaped(o.output) << ": " << o.message << "\n";
      for (size_t at = 0; at < o.warnings.size();) {
        size_t end = o.warnings.find('\n', at);
        if (end == std::string::npos) end = o.warnings.size();
        if (end > at) {
          err << "calligo render --batch: " << file << ":" << o.line << ": " << Escaped(o.output)
              << ": warning: " << Escaped(o.warnings.substr(at, end - at)) << "\n";
        }
        at = end + 1;
      }
    } else {
      err << "calligo render --batch: " << file << ":" << o.line << ": "
          << (o.output.empty() ? "" : Escaped(o.output) + ": ") << OneLine(o.message) << "\n";
      if (exitCode == kExitOk) exitCode = o.exitCode;
    }
  }
  char summary[256];
  std::snprintf(summary, sizeof summary,
                "%zu of %zu pictures rendered in %.2f s with %zu workers (%.1f ms per picture, %.1f ms "
                "rendering each)%s\n",
                rendered, outcomes.size(), figures.seconds, figures.workers,
                rendered ? figures.seconds * 1000.0 / static_cast<double>(rendered) : 0.0,
                rendered ? renderMs / static_cast<double>(rendered) : 0.0,
                rendered == outcomes.size() ? "" : "; the failed lines are listed above");
  out << summary;
  return exitCode;
}

}  // namespace calligo::cli::batch
