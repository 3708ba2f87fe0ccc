#include "workers.h"

#include <exception>
#include <new>
#include <utility>

#include "platform/deadline.h"

namespace calligo::platform::raster {

Workers::Workers(int threads) {
  if (threads < 2) return;
  try {
    helper_ = std::thread([this, deadline = DeadlineHandOver()] {
      deadline.Adopt();
      HelperLoop();
    });
  } catch (const std::exception&) {
    // No thread (no memory or no resources): the caller does everything.
  }
}

Workers::~Workers() {
  Wait();
  if (!helper_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  helper_.join();
}

void Workers::RunGuarded(const std::function<void()>& job) {
  try {
    job();
  } catch (const std::bad_alloc&) {
    failed_ = true;
  } catch (const DeadlinePassed&) {
    // Stopped part-way, like a job that ran out of memory; the caller's own
    // next check of the same deadline ends its render.
    failed_ = true;
  }
}

void Workers::Submit(std::function<void()> job) {
  if (!helper_.joinable()) {
    RunGuarded(job);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

// Takes the first queued job and runs it with the lock released; the job is
// gone (its captures released) before the lock is taken again.
void Workers::RunFront(std::unique_lock<std::mutex>& lock) {
  std::function<void()> job = std::move(queue_.front());
  queue_.pop_front();
  ++running_;
  lock.unlock();
  RunGuarded(job);
  job = nullptr;
  lock.lock();
  --running_;
}

void Workers::HelperLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;
    RunFront(lock);
    idle_.notify_all();
  }
}

void Workers::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      RunFront(lock);
      continue;
    }
    if (running_ == 0) return;
    idle_.wait(lock);
  }
}

void Workers::ForEach(size_t count, const std::function<void(size_t)>& fn) {
  if (count == 0) return;
  if (!helper_.joinable() || count == 1) {
    for (size_t i = 0; i < count; ++i) RunGuarded([&] { fn(i); });
    return;
  }
  // Shared with the helper's job, which may start only after the caller has
  // taken every item and returned.
  struct List {
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    size_t count = 0;
    const std::function<void(size_t)>* fn = nullptr;
    std::mutex mutex;
    std::condition_variable finished;
  };
  auto list = std::make_shared<List>();
  list->count = count;
  list->fn = &fn;
  auto work = [this](List& l) {
    for (size_t i; (i = l.next.fetch_add(1)) < l.count;) {
      RunGuarded([&] { (*l.fn)(i); });
      if (l.done.fetch_add(1) + 1 == l.count) {
        std::lock_guard<std::mutex> lock(l.mutex);
        l.finished.notify_all();
      }
    }
  };
  Submit([list, work] { work(*list); });
  work(*list);
  std::unique_lock<std::mutex> lock(list->mutex);
  list->finished.wait(lock, [&] { return list->done.load() == count; });
}

}  // namespace calligo::platform::raster
