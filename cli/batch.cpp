// `calligo render --batch FILE.jsonl`
//
// One JSON request per line, in the form --request reads, plus "output": the
// picture's path relative to the batch file's folder. Every line is read
// first; a line that cannot be used is reported by its number and the others
// still render. The pictures are rendered in worker processes, one per core,
// each taking the next unclaimed line from a counter in shared memory, so
// a slow picture never holds up the others; a worker writes its PNG as soon
// as it is done and reports back through a pipe. Processes rather than
// threads: the renderer's font and layout state is one per process. The
// workers are forked after the fonts the batch names are looked up once, so
// each starts warm. A worker that crashes costs only the line it was on: the
// line is reported, and the lines nobody claimed go to fresh workers.
//
// Output paths come from the file, not from the person running the command,
// so they are kept inside the batch file's folder: an absolute path or a ".."
// step is refused for that line. Missing folders below it are created.

#include "batch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "client/stream_writer.h"
#include "exit_codes.h"
#include "host/request_run.h"
#include "platform/checked.h"
#include "platform/font.h"
#include "platform/platform.h"
#include "output_format.h"
#include "png_file.h"
#include "calligo/request_json.h"
#include "subcommand.h"

namespace calligo::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One line that will be rendered.
struct Job {
  size_t line = 0;  // 1-based line number in the file
  client::Request request;
  std::string output;  // as written in the file
  fs::path path;       // where the picture goes
  ImageFormat format = ImageFormat::Png;
};

// What became of one line, in the order the summary lists them.
struct LineOutcome {
  size_t line = 0;
  int exitCode = kExitOk;
  std::string output;
  std::string message;  // the error, or "WxH"
  double milliseconds = 0;
};

// A worker's report through the pipe: small enough to be written in one
// piece (below PIPE_BUF), so reports of several workers never interleave.
struct Report {
  int32_t job = 0;
  int32_t exitCode = 0;
  int32_t width = 0;
  int32_t height = 0;
  double milliseconds = 0;
  char message[480] = {};
};
static_assert(sizeof(Report) <= PIPE_BUF);

// The output path from the file: relative, without "..", inside `folder`.
std::optional<fs::path> ResolveOutput(const std::string& output, const fs::path& folder,
                                      std::string& why) {
  if (output.empty()) {
    why = "\"output\" is empty";
    return std::nullopt;
  }
  const fs::path p(output);
  if (p.is_absolute()) {
    why = "\"output\" " + output + " is an absolute path; give a path relative to the batch file's folder";
    return std::nullopt;
  }
  for (const fs::path& part : p) {
    if (part == "..") {
      why = "\"output\" " + output + " steps out with \"..\"; pictures stay inside the batch file's folder";
      return std::nullopt;
    }
  }
  if (!p.has_filename() || output.back() == '/') {
    why = "\"output\" " + output + " names a folder, not a file";
    return std::nullopt;
  }
  return folder / p;
}

// Reads one line into a job, or says what is wrong with it.
std::optional<Job> ReadLine(std::string_view text, size_t number, const fs::path& folder,
                            std::string& why) {
  nlohmann::ordered_json document;
  try {
    document = nlohmann::ordered_json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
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
  Job job;
  job.line = number;
  job.output = output->get<std::string>();
  document.erase("output");
  try {
    ApplyRequestJson(document.dump(), job.request);
  } catch (const RequestFormatError& e) {
    why = e.what();
    return std::nullopt;
  }
  const client::Request& r = job.request;
  if (r.text.empty() && r.prefix.empty() && r.suffix.empty()) {
    why = "nothing to render: the text is empty";
    return std::nullopt;
  }
  std::optional<fs::path> path = ResolveOutput(job.output, folder, why);
  if (!path) return std::nullopt;
  const FormatChoice choice = ChooseFormat(job.output, "");
  if (!choice.format) {
    why = "\"output\": " + choice.problem;
    return std::nullopt;
  }
  job.format = *choice.format;
  job.path = std::move(*path);
  return job;
}

void Copy(char* to, size_t size, const std::string& from) {
  const size_t n = std::min(size - 1, from.size());
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// Empty on success, otherwise the system's reason.
std::string WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return std::strerror(errno);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return file ? std::string() : std::string("write failed");
}

// Renders one job and writes its picture.
Report RenderJob(const Job& job, int64_t maxPixels) {
  Report report;
  const Clock::time_point start = Clock::now();
  const std::vector<uint8_t> stream = client::EncodeRequest(job.request);
  const std::optional<platform::Bitmap> bitmap = RenderRequest(stream, maxPixels);
  if (!bitmap) {
    report.exitCode = kExitNoReply;
    Copy(report.message, sizeof report.message,
         "no picture (a negative margin leaving no area, or larger than " +
             std::to_string(maxPixels) + " pixels?)");
  } else {
    client::Image image;
    image.width = bitmap->Width();
    image.height = bitmap->Height();
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    bitmap->CopyStraightArgb(reinterpret_cast<uint8_t*>(image.pixels.data()),
                             static_cast<size_t>(image.width) * 4);
    std::error_code ec;
    if (job.path.has_parent_path()) fs::create_directories(job.path.parent_path(), ec);
    std::string why;
    // PNGs with the fast setting: encoding would otherwise cost more than
    // drawing the picture.
    const std::vector<uint8_t> bytes = job.format == ImageFormat::Png
                                           ? EncodePng(image, why, /*fast=*/true)
                                           : EncodeImage(image, job.format, -1, why);
    if (why.empty()) why = WriteFile(job.path, bytes);
    if (!why.empty()) {
      report.exitCode = kExitFile;
      Copy(report.message, sizeof report.message, "cannot write " + job.output + ": " + why);
    } else {
      report.width = image.width;
      report.height = image.height;
    }
  }
  report.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return report;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Shared between the parent and its workers: the next unclaimed job, and the
// job each worker is on (-1: none), so a crash can be put on the right line.
struct SharedState {
  std::atomic<int32_t> next{0};
  std::atomic<int32_t> current[256];
};

[[noreturn]] void WorkerMain(const std::vector<Job>& jobs, SharedState* shared, int slot, int fd,
                             int64_t maxPixels) {
  for (;;) {
    const int32_t index = shared->next.fetch_add(1);
    if (index >= static_cast<int32_t>(jobs.size())) break;
    shared->current[slot].store(index);
    Report report = RenderJob(jobs[static_cast<size_t>(index)], maxPixels);
    report.job = index;
    shared->current[slot].store(-1);
    if (!WriteAll(fd, &report, sizeof report)) break;
  }
  _exit(0);
}

class ProgressLine {
 public:
  ProgressLine(std::ostream& err, size_t total) : err_(err), total_(total), shown_(isatty(STDERR_FILENO) != 0) {}
  void Update(size_t done, size_t failed) {
    if (!shown_ || &err_ != &std::cerr) return;
    err_ << "\rcalligo render --batch: " << done << "/" << total_ << " rendered"
         << (failed ? ", " + std::to_string(failed) + " failed" : std::string()) << std::flush;
  }
  void Clear() {
    if (shown_ && &err_ == &std::cerr) err_ << "\r\033[K" << std::flush;
  }

 private:
  std::ostream& err_;
  size_t total_;
  bool shown_;
};

}  // namespace

bool IsBatchRender(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--batch" || a.starts_with("--batch="); });
}

int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "Render many pictures in one run: one JSON request per line (the form --request reads), "
      "each with \"output\", the picture to write (.png or .webp), relative to the batch file's folder (absolute "
      "paths and \"..\" are refused; missing folders are made). Lines are rendered in parallel, "
      "each picture written as soon as it is done; the summary lists every line in order. A "
      "line that cannot be used is reported by its number and the others still render. Empty "
      "lines are skipped.",
      "calligo render --batch");
  std::string batchFile;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  int jobsWanted = static_cast<int>(std::clamp<long>(cores, 1, 256));
  int64_t maxPixels = int64_t{1} << 26;
  app.add_option("--batch", batchFile, "the batch file, one JSON request per line")->required()->type_name("FILE.jsonl");
  app.add_option("-j,--jobs", jobsWanted, "worker processes (default: one per core)")->check(CLI::Range(1, 256));
  app.add_option("--max-pixels", maxPixels, "the largest picture, in pixels")
      ->check(CLI::Range(int64_t{1}, platform::kMaxBitmapPixels));
  app.footer(std::string("Exit code: 0 when every line rendered, otherwise that of the first line that "
                         "failed.\n\n") + kExitCodesHelp);
  if (const std::optional<ParseOutcome> done = ParseSubcommand(app, "calligo render --batch", args)) {
    (done->exitCode == kExitOk ? out : err) << done->message << (done->message.ends_with('\n') ? "" : "\n");
    return done->exitCode;
  }

  std::ifstream in(batchFile, std::ios::binary);
  if (!in) {
    err << "calligo render --batch: cannot read \"" << batchFile << "\": " << std::strerror(errno) << "\n";
    return kExitFile;
  }
  const std::string text(std::istreambuf_iterator<char>(in), {});
  const fs::path folder = fs::absolute(fs::path(batchFile)).parent_path();

  // Every line read first: the bad ones are known before any work starts.
  std::vector<Job> jobs;
  std::vector<LineOutcome> outcomes;  // one per non-empty line, in order
  std::map<fs::path, size_t> lineOfPath;
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    LineOutcome outcome;
    outcome.line = number;
    std::string why;
    std::optional<Job> job = ReadLine(line, number, folder, why);
    if (job) {
      const fs::path key = job->path.lexically_normal();
      if (const auto seen = lineOfPath.find(key); seen != lineOfPath.end()) {
        why = "\"output\" " + job->output + " is written by line " + std::to_string(seen->second) + " already";
        job.reset();
      } else {
        lineOfPath.emplace(key, number);
      }
    }
    if (job) {
      outcome.output = job->output;
      outcome.exitCode = -1;  // not rendered yet
      jobs.push_back(std::move(*job));
    } else {
      outcome.exitCode = kExitUsage;
      outcome.message = why;
    }
    outcomes.push_back(std::move(outcome));
  }
  if (outcomes.empty()) {
    err << "calligo render --batch: \"" << batchFile << "\" holds no requests\n";
    return kExitUsage;
  }
  std::vector<size_t> outcomeOfJob;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i].exitCode == -1) outcomeOfJob.push_back(i);
  }

  // Fonts looked up once, before the workers are forked.
  platform::Startup();
  std::set<std::u16string> families;
  for (const Job& job : jobs) families.insert(job.request.fontInfo.faceName);
  for (const std::u16string& family : families) (void)platform::FontFamily::FromName(family);

  const Clock::time_point start = Clock::now();
  void* mapped = mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    err << "calligo render --batch: cannot map shared memory: " << std::strerror(errno) << "\n";
    return kExitInternal;
  }
  SharedState* shared = new (mapped) SharedState;
  ProgressLine progress(err, jobs.size());
  size_t done = 0, failed = 0;
  std::vector<bool> reported(jobs.size(), false);
  auto record = [&](size_t job, int exitCode, std::string message, double ms) {
    if (job >= jobs.size() || reported[job]) return;
    reported[job] = true;
    LineOutcome& o = outcomes[outcomeOfJob[job]];
    o.exitCode = exitCode;
    o.message = std::move(message);
    o.milliseconds = ms;
    ++done;
    if (exitCode != kExitOk) ++failed;
    progress.Update(done, failed);
  };

  size_t workersUsed = 0;
  // Rounds: normally one; another only when workers crashed and left lines
  // unclaimed.
  while (shared->next.load() < static_cast<int32_t>(jobs.size())) {
    const size_t left = jobs.size() - static_cast<size_t>(std::max(0, shared->next.load()));
    const int workers = static_cast<int>(std::min<size_t>(static_cast<size_t>(jobsWanted), left));
    workersUsed = std::max(workersUsed, static_cast<size_t>(workers));
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      err << "calligo render --batch: cannot make a pipe: " << std::strerror(errno) << "\n";
      return kExitInternal;
    }
    std::vector<pid_t> pids;
    std::cout.flush();
    std::cerr.flush();
    for (int w = 0; w < workers; ++w) {
      shared->current[w].store(-1);
      const pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        WorkerMain(jobs, shared, w, fds[1], maxPixels);
      }
      if (pid > 0) pids.push_back(pid);
    }
    close(fds[1]);
    if (pids.empty()) {
      close(fds[0]);
      err << "calligo render --batch: cannot start a worker process: " << std::strerror(errno) << "\n";
      return kExitInternal;
    }
    Report report;
    for (;;) {
      size_t got = 0;
      while (got < sizeof report) {
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(&report) + got, sizeof report - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      if (got < sizeof report) break;  // every worker has closed its end
      report.message[sizeof report.message - 1] = '\0';
      const std::string message = report.exitCode == kExitOk
                                      ? std::to_string(report.width) + "x" + std::to_string(report.height)
                                      : report.message;
      record(static_cast<size_t>(report.job), report.exitCode, message, report.milliseconds);
    }
    close(fds[0]);
    for (size_t w = 0; w < pids.size(); ++w) {
      int status = 0;
      while (waitpid(pids[w], &status, 0) < 0 && errno == EINTR) {
      }
      const int32_t on = shared->current[w].load();
      if (on >= 0 && (WIFSIGNALED(status) || WIFEXITED(status))) {
        record(static_cast<size_t>(on), kExitInternal,
               WIFSIGNALED(status) ? "the renderer crashed on this line (signal " +
                                         std::to_string(WTERMSIG(status)) + ")"
                                   : "the worker ended while rendering this line",
               0);
      }
    }
  }
  // Claimed but never reported (a worker lost between claiming and starting).
  for (size_t j = 0; j < jobs.size(); ++j) {
    if (!reported[j]) record(j, kExitInternal, "the worker rendering this line was lost", 0);
  }
  shared->~SharedState();
  munmap(mapped, sizeof(SharedState));
  progress.Clear();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  int exitCode = kExitOk;
  size_t rendered = 0;
  double renderMs = 0;
  for (const LineOutcome& o : outcomes) {
    if (o.exitCode == kExitOk) {
      ++rendered;
      renderMs += o.milliseconds;
      out << "line " << o.line << ": " << o.output << ": " << o.message << "\n";
    } else {
      err << "calligo render --batch: " << batchFile << ":" << o.line << ": "
          << (o.output.empty() ? "" : o.output + ": ") << o.message << "\n";
      if (exitCode == kExitOk) exitCode = o.exitCode;
    }
  }
  char summary[256];
  std::snprintf(summary, sizeof summary,
                "%zu of %zu pictures rendered in %.2f s with %zu workers (%.1f ms per picture, %.1f ms "
                "rendering each)%s\n",
                rendered, outcomes.size(), seconds, workersUsed,
                rendered ? seconds * 1000.0 / static_cast<double>(rendered) : 0.0,
                rendered ? renderMs / static_cast<double>(rendered) : 0.0,
                rendered == outcomes.size() ? "" : "; the failed lines are listed above");
  out << summary;
  return exitCode;
}

}  // namespace calligo::cli
