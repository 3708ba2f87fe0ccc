#include "batch_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "exit_codes.h"

namespace calligo::cli::batch {
namespace {

static_assert(sizeof(WorkerReport) <= PIPE_BUF);
constexpr int kMaxWorkers = 256;
// Last steps a worker may have unfinished while it renders on: enough for
// the waits for the disk of several files to overlap, few enough that a
// worker stays close to its jobs.
constexpr int kPendingDepth = 4;
// How often the parent looks at the workers when no report arrives.
constexpr int kWatchMilliseconds = 50;

int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Shared between the parent and its workers: the next unclaimed job, and for
// each worker slot the job it is on (-1: none) and since when, and the jobs
// whose last step it has not finished (-1: none).
struct SharedState {
  std::atomic<int32_t> next{0};
  std::atomic<int32_t> current[kMaxWorkers];
  std::atomic<int64_t> since[kMaxWorkers];
  std::atomic<int32_t> pending[kMaxWorkers][kPendingDepth];
};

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

// A worker's second thread: finishes the last steps of its jobs in the
// order they came, and reports each job when its step is done. A job is
// listed in the shared state's pending entries of the worker's slot from
// before the worker lets go of it until after its report is written.
class FinishLine {
 public:
  FinishLine(SharedState* shared, int slot, int fd) : shared_(shared), slot_(slot), fd_(fd) {
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (const std::exception&) {
      // No thread: each step runs on the worker as it is handed over.
    }
  }
  FinishLine(const FinishLine&) = delete;
  FinishLine& operator=(const FinishLine&) = delete;
  ~FinishLine() { Drain(); }

  // Hands over job `job`, which the worker still lists as its current job.
  // Waits while kPendingDepth steps are unfinished. False once a report
  // could not be written (the parent is gone).
  bool Add(int32_t job, WorkResult result) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return unfinished_ < kPendingDepth || broken_; });
    if (broken_) return false;
    // Fewer unfinished steps than entries: an entry is free, since a step's
    // entry is freed before it counts as finished.
    int entry = 0;
    while (entry + 1 < kPendingDepth && shared_->pending[slot_][entry].load() >= 0) ++entry;
    shared_->pending[slot_][entry].store(job);
    shared_->current[slot_].store(-1);
    if (!thread_.joinable()) {
      lock.unlock();
      return Finish(Item{job, entry, std::move(result)});
    }
    items_.push_back(Item{job, entry, std::move(result)});
    ++unfinished_;
    wake_.notify_one();
    return true;
  }

  // Waits until every step handed over is finished, and ends the thread.
  bool Drain() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
      }
      wake_.notify_one();
      thread_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return !broken_;
  }

 private:
  struct Item {
    int32_t job;
    int entry;
    WorkResult result;
  };

  bool Finish(Item item) {
    try {
      item.result.finish(item.result.report);
    } catch (const std::exception& e) {
      item.result.report.exitCode = kExitInternal;
      item.result.report.SetMessage(std::string("the picture could not be finished: ") + e.what());
    }
    item.result.report.job = item.job;
    const bool written = WriteAll(fd_, &item.result.report, sizeof item.result.report);
    shared_->pending[slot_][item.entry].store(-1);
    if (!written) {
      std::lock_guard<std::mutex> lock(mutex_);
      broken_ = true;
    }
    return written;
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !items_.empty(); });
      if (items_.empty()) return;
      Item item = std::move(items_.front());
      items_.pop_front();
      lock.unlock();
      const bool written = Finish(std::move(item));
      lock.lock();
      if (!written) broken_ = true;
      --unfinished_;
      room_.notify_one();
    }
  }

  SharedState* shared_;
  int slot_;
  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable room_;
  std::deque<Item> items_;
  int unfinished_ = 0;  // handed over, not yet reported
  bool stop_ = false;
  bool broken_ = false;
  std::thread thread_;
};

[[noreturn]] void WorkerMain(size_t count, SharedState* shared, int slot, int fd, const WorkFunction& work) {
  {
    FinishLine line(shared, slot, fd);
    for (;;) {
      const int32_t index = shared->next.fetch_add(1);
      if (index < 0 || static_cast<size_t>(index) >= count) break;
      shared->since[slot].store(NowNanoseconds());
      shared->current[slot].store(index);
      WorkResult result = work(static_cast<size_t>(index));
      result.report.job = index;
      if (result.finish) {
        if (!line.Add(index, std::move(result))) break;
        continue;
      }
      shared->current[slot].store(-1);
      if (!WriteAll(fd, &result.report, sizeof result.report)) break;
    }
    line.Drain();
  }
  _exit(0);
}

std::string Seconds(double s) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", s);
  return buffer;
}

class Pool {
 public:
  Pool(size_t count, const PoolSettings& settings, const WorkFunction& work, const FinishedFunction& finished,
       SharedState* shared, int readFd, int writeFd)
      : count_(count), settings_(settings), work_(work), finished_(finished), shared_(shared), read_(readFd),
        write_(writeFd), reported_(count, false),
        pids_(static_cast<size_t>(std::min<size_t>(static_cast<size_t>(settings.workers), count)), -1) {}

  int Run(std::string& why) {
    int most = 0;
    while (done_ < count_) {
      int running = 0;
      for (size_t slot = 0; slot < pids_.size(); ++slot) {
        if (pids_[slot] < 0 && Unclaimed()) Start(slot);
        if (pids_[slot] > 0) ++running;
      }
      most = std::max(most, running);
      if (running == 0) {
        // Nothing runs and nothing could be started: fork fails.
        if (Unclaimed() && most == 0) {
          why = std::string("cannot start a worker process: ") + std::strerror(errno);
          return -1;
        }
        break;
      }
      pollfd p{read_, POLLIN, 0};
      const int ready = poll(&p, 1, kWatchMilliseconds);
      if (ready > 0) ReadReports(/*wait=*/false);
      ReapEnded();
      StopLateWorkers();
    }
    // Claimed but never reported (a worker lost between claiming and starting).
    for (size_t job = 0; job < count_; ++job) {
      if (!reported_[job]) Finish(job, kExitInternal, "the worker rendering this line was lost");
    }
    return most;
  }

 private:
  bool Unclaimed() const { return static_cast<size_t>(std::max(0, shared_->next.load())) < count_; }

  void Start(size_t slot) {
    shared_->current[slot].store(-1);
    for (std::atomic<int32_t>& entry : shared_->pending[slot]) entry.store(-1);
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = fork();
    if (pid == 0) {
      close(read_);
      WorkerMain(count_, shared_, static_cast<int>(slot), write_, work_);
    }
    pids_[slot] = pid > 0 ? pid : -1;
  }

  void Finish(size_t job, int exitCode, const std::string& message) {
    WorkerReport report;
    report.job = static_cast<int32_t>(job);
    report.exitCode = exitCode;
    report.SetMessage(message);
    Deliver(report);
  }

  void Deliver(const WorkerReport& report) {
    if (report.job < 0 || static_cast<size_t>(report.job) >= count_ || reported_[static_cast<size_t>(report.job)]) {
      return;
    }
    reported_[static_cast<size_t>(report.job)] = true;
    ++done_;
    finished_(static_cast<size_t>(report.job), report);
  }

  // Reads the reports waiting in the pipe (each written in one piece).
  void ReadReports(bool wait) {
    for (;;) {
      pollfd p{read_, POLLIN, 0};
      if (poll(&p, 1, wait ? kWatchMilliseconds : 0) <= 0 || !(p.revents & POLLIN)) return;
      WorkerReport report;
      size_t got = 0;
      while (got < sizeof report) {
        const ssize_t n = read(read_, reinterpret_cast<char*>(&report) + got, sizeof report - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        got += static_cast<size_t>(n);
      }
      report.message[sizeof report.message - 1] = '\0';
      Deliver(report);
    }
  }

  // A worker that ended: its reports are read first, then the job it was on
  // (if any) is the one it ended on, and the jobs whose last step it had not
  // finished (their pictures not written) failed with it.
  void Ended(size_t slot, int status, const std::string& late) {
    ReadReports(/*wait=*/false);
    const int32_t on = shared_->current[slot].load();
    pids_[slot] = -1;
    for (std::atomic<int32_t>& entry : shared_->pending[slot]) {
      const int32_t job = entry.exchange(-1);
      if (job >= 0 && job != on) {
        Finish(static_cast<size_t>(job), kExitInternal, "the worker ended before this picture was written");
      }
    }
    if (on < 0) return;
    if (!late.empty()) {
      Finish(static_cast<size_t>(on), kExitHost, late);
    } else if (WIFSIGNALED(status)) {
      Finish(static_cast<size_t>(on), kExitInternal,
             "the renderer crashed on this line (signal " + std::to_string(WTERMSIG(status)) + ")");
    } else {
      Finish(static_cast<size_t>(on), kExitInternal, "the worker ended while rendering this line");
    }
  }

  void ReapEnded() {
    for (size_t slot = 0; slot < pids_.size(); ++slot) {
      if (pids_[slot] <= 0) continue;
      int status = 0;
      const pid_t got = waitpid(pids_[slot], &status, WNOHANG);
      if (got == pids_[slot]) Ended(slot, status, "");
    }
  }

  void StopLateWorkers() {
    const int64_t now = NowNanoseconds();
    const double limitNs = settings_.jobSeconds * 1e9;
    for (size_t slot = 0; slot < pids_.size(); ++slot) {
      if (pids_[slot] <= 0 || shared_->current[slot].load() < 0) continue;
      if (static_cast<double>(now - shared_->since[slot].load()) <= limitNs) continue;
      // Our own child, not yet waited for: the pid cannot have been reused.
      kill(pids_[slot], SIGKILL);
      int status = 0;
      while (waitpid(pids_[slot], &status, 0) < 0 && errno == EINTR) {
      }
      Ended(slot, status,
            "took longer than " + Seconds(settings_.jobSeconds) +
                " s and was stopped (--line-time-limit, CALLIGO_TIME_LIMIT)");
    }
  }

  size_t count_;
  PoolSettings settings_;
  const WorkFunction& work_;
  const FinishedFunction& finished_;
  SharedState* shared_;
  int read_, write_;
  std::vector<bool> reported_;
  std::vector<pid_t> pids_;
  size_t done_ = 0;
};

}  // namespace

void WorkerReport::SetMessage(const std::string& text) {
  size_t n = std::min(sizeof message - 1, text.size());
  // A message cut short ends on a whole UTF-8 character.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(message, text.data(), n);
  message[n] = '\0';
}

int RunPool(size_t count, const PoolSettings& settings, const WorkFunction& work, const FinishedFunction& finished,
            std::string& why) {
  if (count == 0) return 0;
  PoolSettings bounded = settings;
  bounded.workers = std::clamp(settings.workers, 1, kMaxWorkers);
  void* mapped = mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    why = std::string("cannot map shared memory: ") + std::strerror(errno);
    return -1;
  }
  auto* shared = new (mapped) SharedState;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    why = std::string("cannot make a pipe: ") + std::strerror(errno);
    munmap(mapped, sizeof(SharedState));
    return -1;
  }
  int most = Pool(count, bounded, work, finished, shared, fds[0], fds[1]).Run(why);
  close(fds[0]);
  close(fds[1]);
  shared->~SharedState();
  munmap(mapped, sizeof(SharedState));
  return most;
}

}  // namespace calligo::cli::batch
