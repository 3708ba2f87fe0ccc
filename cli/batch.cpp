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
#include <nlohmann/json.hpp>

#include "atomic_file.h"
#include "batch_lines.h"
#include "batch_pool.h"
#include "batch_report.h"
#include "calligo/request_json.h"
#include "calligo/calligo.h"
#include "calligo/library.h"
#include "exit_codes.h"
#include "font_file.h"
#include "input_file.h"
#include "output_format.h"
#include "png_writer.h"
#include "render_options.h"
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
  const calligo_status status = calligo_render(job.request.get(), CALLIGO_PIXELS_ARGB32, &rendered);
  if (status != CALLIGO_OK) {
    // A render that stopped itself at CALLIGO_TIME_LIMIT is late, as one the pool stops is.
    report.exitCode = status == CALLIGO_ERROR_TIMED_OUT ? kExitHost : kExitNoReply;
    report.SetMessage(calligo_last_error());
    return result;
  }
  const std::unique_ptr<calligo_image, ImageFree> image(rendered);
  // The render's warnings (a character no font has, a margin that cuts a
  // layer) travel in the message of a line that succeeds, one a line.
  report.SetMessage(calligo_last_warnings());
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

// The options that belong to the batch itself, each taking a value; every
// other word is a style option of `calligo render`, a default for each line.
constexpr std::string_view kBatchOptions[] = {"--batch", "-j", "--jobs", "--max-pixels", "--line-time-limit",
                                              "--png-level"};

bool IsBatchOption(std::string_view word) {
  const std::string_view name = word.substr(0, word.find('='));
  return std::find(std::begin(kBatchOptions), std::end(kBatchOptions), name) != std::end(kBatchOptions);
}

// The words split into the batch's own options (with their values) and the
// style options for every line.
struct SplitWords {
  std::vector<std::string> batch;
  std::vector<std::string> style;
};

SplitWords SplitBatchWords(const std::vector<std::string>& args) {
  SplitWords words;
  for (size_t i = 0; i < args.size(); ++i) {
    if (IsBatchOption(args[i]) && args[i].find('=') == std::string::npos) {
      words.batch.push_back(args[i]);
      // The value, unless it is the call for help (`--batch --help`).
      if (i + 1 < args.size() && args[i + 1] != "--help" && args[i + 1] != "-h") words.batch.push_back(args[++i]);
    } else if (IsBatchOption(args[i]) || args[i] == "--help" || args[i] == "-h" || args[i] == "--version") {
      words.batch.push_back(args[i]);
    } else {
      words.style.push_back(args[i]);
    }
  }
  return words;
}

// The members of `with` that differ from `without`, object by object: the
// fields the options set.
nlohmann::ordered_json Changed(const nlohmann::ordered_json& with, const nlohmann::ordered_json& without) {
  nlohmann::ordered_json changed = nlohmann::ordered_json::object();
  for (const auto& [key, value] : with.items()) {
    const auto before = without.find(key);
    if (before == without.end()) {
      changed[key] = value;
    } else if (value.is_object() && before->is_object()) {
      nlohmann::ordered_json inner = Changed(value, *before);
      if (!inner.empty()) changed[key] = std::move(inner);
    } else if (value != *before) {
      changed[key] = value;
    }
  }
  return changed;
}

// What the style options give every line: the request they make, as the
// fields they change from the command's own defaults. An error message when
// an option does not apply to a batch or is not right.
std::optional<std::string> ReadLineDefaults(const std::vector<std::string>& style, LineDefaults& defaults) {
  if (style.empty()) return std::nullopt;
  const ParsedRender none = ParseRenderArguments({});
  const ParsedRender parsed = ParseRenderArguments(style);
  if (parsed.exitCode >= 0) {
    std::string message = parsed.message;
    if (message.starts_with("calligo render: ")) message = "calligo render --batch: " + message.substr(16);
    return message;
  }
  const RenderCommand& c = parsed.command;
  const struct {
    bool given;
    const char* option;
  } perPicture[] = {
      {!c.output.empty(), "-o"},         {!c.rawPath.empty(), "--raw"},   {!c.dumpPath.empty(), "--dump-request"},
      {!c.hostPath.empty(), "--host"},   {c.inProcess, "--in-process"}, {c.timeout != none.command.timeout, "--timeout"},
  };
  for (const auto& p : perPicture) {
    if (p.given) {
      return std::string("calligo render --batch: ") + p.option +
             " does not apply to a batch: each line names its \"output\", and lines are rendered in "
             "worker processes (--line-time-limit bounds each)";
    }
  }
  for (const std::string& note : c.notes) std::cerr << "calligo render --batch: note: --request: " << note << "\n";
  if (!c.fontFile.empty()) AddFontFile(c.fontFile);
  using Json = nlohmann::ordered_json;
  const Json changed = Changed(Json::parse(RequestToJson(c.request, &c.picture)),
                               Json::parse(RequestToJson(none.command.request, &none.command.picture)));
  defaults.request.reset(calligo_request_new());
  if (!defaults.request) return "calligo render --batch: out of memory";
  if (calligo_request_set_json(defaults.request.get(), changed.dump().c_str()) != CALLIGO_OK) {
    return std::string("calligo render --batch: the options: ") + calligo_last_error();
  }
  const client::Request& r = c.request;
  defaults.hasText = !r.text.empty() || !r.prefix.empty() || !r.suffix.empty();
  if (changed.contains("fontInfo") && changed["fontInfo"].contains("faceName")) {
    defaults.family = changed["fontInfo"]["faceName"].get<std::string>();
  }
  return std::nullopt;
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
  app.footer(std::string(
                 "Style for every line: the options of `calligo render` that set the request (--font, --size, "
                 "--face, --stroke, --outer-stroke, --shadow, --background, --margin, --whole-text, --canvas, "
                 "--gravity, --fit, --request FILE.json, ...; see calligo render --help) set it for each line; the "
                 "fields a line gives itself win. Options about one picture (-o, --raw, --dump-request, --host, "
                 "--in-process, --timeout) do not apply.\n"
                 "A line may also give \"canvas\": \"WxH\", \"gravity\" and \"fit\" (canvas, contain:WxH, "
                 "scale:WxH, wrap:WxH), as --canvas, --gravity and --fit do.\n\n"
                 "Exit code: 0 when every line rendered, otherwise that of the first line that failed.\n\n") +
             kExitCodesHelp);
  const SplitWords words = SplitBatchWords(args);
  // Help first: `--batch --help` asks for it, it names no file.
  if (std::any_of(words.batch.begin(), words.batch.end(), [](const std::string& w) { return w == "--help" || w == "-h"; })) {
    out << app.help();
    return kExitOk;
  }
  if (const std::optional<ParseOutcome> done = ParseSubcommand(app, "calligo render --batch", words.batch)) {
    (done->exitCode == kExitOk ? out : err) << done->message << (done->message.ends_with('\n') ? "" : "\n");
    return done->exitCode;
  }
  LineDefaults defaults;
  if (const std::optional<std::string> problem = ReadLineDefaults(words.style, defaults)) {
    err << *problem << (problem->ends_with('\n') ? "" : "\n");
    return kExitUsage;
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
  BatchLines lines = ReadBatchLines(*text, folder.Get(), batchStat.st_dev, batchStat.st_ino, defaults);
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
    if (report.exitCode == kExitOk) {
      o.message = std::to_string(report.width) + "x" + std::to_string(report.height);
      o.warnings = report.message;
    } else {
      o.message = report.message;
    }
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
