#pragma once
// The threads that share the painting of one picture: the caller's, and at
// most one helper.
//
// Work comes as jobs (run whole by whichever thread is free first) and as
// lists of items (ForEach: both threads take the next item until none is
// left). A job submitted early, such as a layer of its own, keeps the helper
// busy while the caller starts on a list; when the job is done the helper
// joins the list where the caller is. Which thread runs an item never
// changes what the item computes, so the results do not depend on the
// number of threads.
//
// With one thread (asked for, or when no helper can be started) every job
// runs on the caller as it is submitted, and every list in order.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace calligo::platform::raster {

class Workers {
 public:
  // `threads` 1 or 2 (anything else is taken as the nearer of the two).
  explicit Workers(int threads);
  ~Workers();  // runs what is still queued, then ends the helper
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  int Threads() const { return helper_.joinable() ? 2 : 1; }

  // Runs `job` on the helper when it is free, or on the caller while it
  // waits for work (ForEach, Wait). With one thread, runs it now.
  void Submit(std::function<void()> job);
  // Runs fn(i) for every i in [0, count), each once, items taken in order
  // by the caller and, when it is free, the helper. Returns when all have
  // run. Call it from the caller's thread only.
  void ForEach(size_t count, const std::function<void(size_t)>& fn);
  // Returns when every job submitted so far has run, running queued ones
  // on the caller meanwhile.
  void Wait();
  // True when some job or item ran out of memory (it then did part of its
  // work at most).
  bool Failed() const { return failed_.load(); }

 private:
  void HelperLoop();
  void RunFront(std::unique_lock<std::mutex>& lock);
  void RunGuarded(const std::function<void()>& job);

  std::mutex mutex_;
  std::condition_variable wake_;  // the helper: work queued or stop
  std::condition_variable idle_;  // the caller: a job finished
  std::deque<std::function<void()>> queue_;
  size_t running_ = 0;  // jobs taken off the queue and not finished
  bool stop_ = false;
  std::atomic<bool> failed_{false};
  std::thread helper_;
};

}  // namespace calligo::platform::raster
