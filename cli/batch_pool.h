#pragma once
// `calligo render --batch`, the worker pool.
//
// The pictures are rendered in worker processes, one per core, each taking
// the next unclaimed job from a counter in shared memory, so a slow picture
// never holds up the others; a worker reports each job through a pipe as soon
// as it is done. Processes rather than threads: the renderer's font and
// layout state is one per process, and a process can be stopped. The parent
// watches every worker's job against the time limit: a worker still on its
// job past the limit is killed, its job reported as too slow, and a fresh
// worker (forked from the parent, so warm) takes its place. A worker that
// crashes costs only the job it was on.
//
// A job may leave a last step to finish once its picture is made (waiting
// for the file to reach the disk and putting it in place): the worker's
// second thread finishes it while the worker renders the next job, and the
// job is reported when its last step is done. A worker that ends with steps
// unfinished has those jobs reported as failed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace calligo::cli::batch {

// A worker's report of one job: small enough to be written to the pipe in
// one piece, so reports of several workers never interleave.
struct WorkerReport {
  int32_t job = 0;
  int32_t exitCode = 0;
  int32_t width = 0;
  int32_t height = 0;
  double milliseconds = 0;
  char message[480] = {};

  void SetMessage(const std::string& text);
};

// A job's last step: runs on the worker's second thread (or on the worker,
// where no thread can be started), after the job's own work, and may turn
// the report into a failure.
using FinishStep = std::function<void(WorkerReport& report)>;

struct WorkResult {
  WorkerReport report;
  FinishStep finish;  // none: the job is done
};

struct PoolSettings {
  int workers = 1;
  double jobSeconds = 60;  // the time limit of one job
};

// Runs jobs 0 ... count-1. `work` runs inside a worker process, and so does
// the last step it returns; `finished` runs in this process, once for every
// job (exit code, message, milliseconds),
// whether the worker reported it, crashed on it or was stopped. Returns the
// most workers that ran at once, or -1 with the reason in `why` when no
// worker could be started at all.
using WorkFunction = std::function<WorkResult(size_t job)>;
using FinishedFunction = std::function<void(size_t job, const WorkerReport& report)>;
int RunPool(size_t count, const PoolSettings& settings, const WorkFunction& work, const FinishedFunction& finished,
            std::string& why);

}  // namespace calligo::cli::batch
