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

struct PoolSettings {
  int workers = 1;
  double jobSeconds = 60;  // the time limit of one job
};

// Runs jobs 0 ... count-1. `work` runs inside a worker process; `finished`
// in this process, once for every job (exit code, message, milliseconds),
// whether the worker reported it, crashed on it or was stopped. Returns the
// most workers that ran at once, or -1 with the reason in `why` when no
// worker could be started at all.
using WorkFunction = std::function<WorkerReport(size_t job)>;
using FinishedFunction = std::function<void(size_t job, const WorkerReport& report)>;
int RunPool(size_t count, const PoolSettings& settings, const WorkFunction& work, const FinishedFunction& finished,
            std::string& why);

}  // namespace calligo::cli::batch
