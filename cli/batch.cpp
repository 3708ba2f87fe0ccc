// `calligo render --batch FILE.jsonl`
//
// One JSON request per line, in the form --request reads, plus "output": the
// picture's path relative to the batch file's folder. Every line is read
// first (batch_lines): a line that cannot be used is reported by its number
// and the others still render. The pictures are rendered through the
// library's in-process road by a pool of worker processes (batch_pool), each
// with its own PNG writer whose buffers serve picture after picture; every
// picture is written whole or not at all (a temporary file renamed over the
// name once synced, which the worker's second thread waits for while the
// worker renders on). The workers are forked after the fonts the batch names are loaded
// once, so each starts warm. The summary (batch_report) lists every line in
// input order.

#include "batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "atomic_file.h"
#include "batch_lines.h"
#include "batch_pool.h"
#include "batch_report.h"
#include "calligo/calligo.h"
#include "calligo/library.h"
#include "exit_codes.h"
#include "input_file.h"
#include "output_format.h"
#include "png_writer.h"
#include "subcommand.h"
#include "webp_writer.h"

namespace calligo::cli {
namespace {

using namespace batch;
using Clock = std::chrono::steady_clock;

// The batch file itself may be long: many lines of requests.
constexpr size_t kMaxBatchFileBytes = size_t{1} << 30;
// The largest picture the in-process road makes.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

// Each worker's own: the picture's encoded bytes and the PNG writer's
// buffers, kept from one picture to the next.
struct WorkerScratch {
  pictures::PngWriter png;
  std::vector<uint8_t> bytes;
};

struct ImageFree {
  void operator()(calligo_image* image) const { calligo_image_free(image); }
};

// Renders one job and writes its picture (in a worker); the wait for the
// disk and the rename are left as the job's last step.
WorkResult RenderJob(const Job& job, int folder, int pngLevel, int64_t maxPixels, WorkerScratch& scratch) {
  WorkResult result;
  WorkerReport& report = result.report;
  const Clock::time_point start = Clock::now();
  calligo_image* rendered = nullptr;
  if (calligo_render(job.request.get(), CALLIGO_PIXELS_ARGB32, &rendered) != CALLIGO_OK) {
    report.exitCode = kExitNoReply;
    report.SetMessage(calligo_last_error());
    return result;
  }
  const std::unique_ptr<calligo_image, ImageFree> image(rendered);
  if (static_cast<int64_t>(image->width) * image->height > maxPixels) {
    report.exitCode = kExitNoReply;
    report.SetMessage("no picture: " + std::to_string(image->width) + "x" + std::to_string(image->height) +
                      " is larger than --max-pixels " + std::to_string(maxPixels));
    return result;
  }
  const pictures::PixelView view{image->pixels, image->width, image->height, image->stride,
                                 pictures::PixelOrder::Argb32};
  std::string why;
  const bool encoded = job.format == ImageFormat::Png ? scratch.png.Encode(view, pngLevel, scratch.bytes, why)
                                                      : pictures::EncodeWebp(view, -1, scratch.bytes, why);
  pictures::PendingFile pending;
  if (encoded) {
    size_t reached = 0;
    const UniqueFd place = OpenPlaceFolder(folder, job.place, /*create=*/true, reached, why);
    if (place.Get() >= 0) pending = pictures::BeginFileAt(place.Get(), job.place.name, scratch.bytes, why);
  }
  if (!why.empty()) {
    report.exitCode = kExitFile;
    report.SetMessage("cannot write the picture: " + why);
    report.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return result;
  }
  report.width = image->width;
  report.height = image->height;
  result.finish = [start, file = std::make_shared<pictures::PendingFile>(std::move(pending))](WorkerReport& done) {
    if (const std::string failed = file->Commit(); !failed.empty()) {
      done.exitCode = kExitFile;
      done.SetMessage("cannot write the picture: " + failed);
    }
    done.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  return result;
}

// Loads each font family the batch names once, here, so that every worker
// forked afterwards starts with them.
void WarmFonts(const std::vector<Job>& jobs) {
  std::set<std::string> families;
  for (const Job& job : jobs) families.insert(job.family);
  for (const std::string& family : families) {
    const RequestHandle request(calligo_request_new());
    if (!request) return;
    if (!family.empty() && calligo_request_set_string(request.get(), "fontInfo.faceName", family.c_str()) != CALLIGO_OK) {
      continue;
    }
    calligo_request_set_string(request.get(), "text", "x");
    calligo_request_set_int(request.get(), "fontInfo.size", 8);
    calligo_image* image = nullptr;
    if (calligo_render(request.get(), CALLIGO_PIXELS_ARGB32, &image) == CALLIGO_OK) calligo_image_free(image);
  }
}

}  // namespace

bool IsBatchRender(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--batch" || a.starts_with("--batch="); });
}

int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "Render many pictures in one run: one JSON request per line (the form --request reads), "
      "each with \"output\", the picture to write (.png or .webp), relative to the batch file's folder (absolute "
      "paths, \"..\", control characters and symbolic links are refused; missing folders are made). Lines are "
      "rendered in parallel, each picture written whole as soon as it is done; the summary lists every line in "
      "order. A line that cannot be used, fails or takes longer than the time limit is reported by its number and "
      "the others still render. Empty lines are skipped.",
      "calligo render --batch");
  std::string batchFile;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  int jobsWanted = static_cast<int>(std::clamp<long>(cores, 1, 256));
  int64_t maxPixels = int64_t{1} << 26;
  double lineSeconds = RenderTimeLimitSeconds();
  int pngLevel = pictures::kPngFastLevel;
  app.add_option("--batch", batchFile, "the batch file, one JSON request per line")->required()->type_name("FILE.jsonl");
  app.add_option("-j,--jobs", jobsWanted, "worker processes (default: one per core)")->check(CLI::Range(1, 256));
  app.add_option("--max-pixels", maxPixels, "the largest picture, in pixels")
      ->check(CLI::Range(int64_t{1}, kMaxPixels));
  app.add_option("--line-time-limit", lineSeconds,
                 "seconds one line may take before it is stopped and reported (default: CALLIGO_TIME_LIMIT, else 60)")
      ->check(CLI::Range(0.001, 1e9))
      ->type_name("SECONDS");
  app.add_option("--png-level", pngLevel,
                 "PNG compression, 0 (none) ... 12 (smallest, slowest); default 1, the fastest, for pictures in bulk")
      ->check(CLI::Range(0, pictures::kPngMaxLevel));
  app.footer(std::string("Exit code: 0 when every line rendered, otherwise that of the first line that "
                         "failed.\n\n") + kExitCodesHelp);
  if (const std::optional<ParseOutcome> done = ParseSubcommand(app, "calligo render --batch", args)) {
    (done->exitCode == kExitOk ? out : err) << done->message << (done->message.ends_with('\n') ? "" : "\n");
    return done->exitCode;
  }

  const std::string shownFile = Escaped(batchFile);
  InputFailure failure;
  const std::optional<std::string> text = ReadInputFile(batchFile, failure, kMaxBatchFileBytes);
  if (!text) {
    err << "calligo render --batch: cannot read \"" << shownFile << "\": " << failure.message << "\n";
    return failure.exitCode;
  }
  struct stat batchStat {};
  if (batchFile == "-" || stat(batchFile.c_str(), &batchStat) != 0) batchStat = {};
  const size_t slash = batchFile.rfind('/');
  const std::string folderPath =
      batchFile == "-" || slash == std::string::npos ? "." : slash == 0 ? "/" : batchFile.substr(0, slash);
  const UniqueFd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) {
    err << "calligo render --batch: cannot open the batch file's folder \"" << Escaped(folderPath)
        << "\": " << std::strerror(errno) << "\n";
    return kExitFile;
  }

  // Every line read first: the bad ones are known before any work starts.
  BatchLines lines = ReadBatchLines(*text, folder.Get(), batchStat.st_dev, batchStat.st_ino);
  if (lines.outcomes.empty()) {
    err << "calligo render --batch: \"" << shownFile << "\" holds no requests\n";
    return kExitUsage;
  }

  WarmFonts(lines.jobs);
  const Clock::time_point start = Clock::now();
  ProgressLine progress(err, lines.jobs.size());
  size_t done = 0, failed = 0;
  WorkerScratch scratch;
  const WorkFunction work = [&](size_t job) {
    return RenderJob(lines.jobs[job], folder.Get(), pngLevel, maxPixels, scratch);
  };
  const FinishedFunction finished = [&](size_t job, const WorkerReport& report) {
    LineOutcome& o = lines.outcomes[lines.jobs[job].outcome];
    o.exitCode = report.exitCode;
    o.message = report.exitCode == kExitOk ? std::to_string(report.width) + "x" + std::to_string(report.height)
                                           : std::string(report.message);
    o.milliseconds = report.milliseconds;
    ++done;
    if (report.exitCode != kExitOk) ++failed;
    progress.Update(done, failed);
  };
  std::string why;
  const int workers = RunPool(lines.jobs.size(), PoolSettings{jobsWanted, lineSeconds}, work, finished, why);
  progress.Clear();
  if (workers < 0) {
    err << "calligo render --batch: " << why << "\n";
    return kExitInternal;
  }
  RunFigures figures;
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.workers = static_cast<size_t>(workers);
  return Report(lines.outcomes, batchFile, figures, out, err);
}

}  // namespace calligo::cli
