#pragma once
// A deadline for the work of one thread, kept by the work itself.
//
// The host process has a timer that ends it wherever it is. A render inside
// a caller's process cannot be ended that way, so it keeps its own time: the
// code that starts it opens a DeadlineScope, and the long loops of the road
// (characters in layout and measuring, glyph outlines, contours and bands in
// the scan converter and stroker, lines in the blur) call CheckDeadline once
// per step. Past the deadline the check throws DeadlinePassed, which unwinds
// the whole render: nothing it built is kept, and the scope's owner reports
// the time-out. A helper thread's job that a check stops counts as failed;
// the owner checks the deadline once more after the render, so a picture a
// stopped job left incomplete is never taken for a finished one. This is the one exception meant to cross modules. Everything
// between a check and the catch owns its memory and handles by their types
// (RAII), and no check sits in a callback that a C library calls, so the
// unwinding leaves no state half-changed and passes through no C frames.
//
// Without a scope (the host, tests, benchmarks) a check is one thread-local
// load and never throws.

#include <chrono>
#include <exception>
#include <stdexcept>

namespace calligo::platform {

inline constexpr double kDefaultTimeLimitSeconds = 60;
// Longer limits are cut to this (about 31 years): no timer holds any length,
// and no run needs more.
inline constexpr double kLongestTimeLimitSeconds = 1e9;

// The limit in seconds from a CALLIGO_TIME_LIMIT setting (null when not set):
// a positive decimal number, surrounding blanks allowed, at most
// kLongestTimeLimitSeconds (longer ones are cut to it). Anything else (empty,
// zero, negative, not a number, trailing text) gives the default.
double TimeLimitSeconds(const char* setting);

// The limit the environment sets now (CALLIGO_TIME_LIMIT).
double TimeLimitFromEnvironment();

class DeadlinePassed : public std::runtime_error {
 public:
  explicit DeadlinePassed(double seconds);
  // The limit that was passed, in seconds.
  double Seconds() const { return seconds_; }

 private:
  double seconds_;
};

namespace detail {
using DeadlineClock = std::chrono::steady_clock;
struct ThreadDeadline {
  DeadlineClock::time_point at = DeadlineClock::time_point::max();
  double seconds = 0;  // the limit `at` came from, for the message
};
inline thread_local ThreadDeadline threadDeadline;
[[noreturn]] void ThrowDeadlinePassed();
}  // namespace detail

// Gives the calling thread a deadline `seconds` from now for the scope's
// lifetime; an enclosing scope's earlier deadline stays in force. The
// previous deadline returns when the scope ends.
class DeadlineScope {
 public:
  explicit DeadlineScope(double seconds);
  ~DeadlineScope();
  DeadlineScope(const DeadlineScope&) = delete;
  DeadlineScope& operator=(const DeadlineScope&) = delete;

 private:
  detail::ThreadDeadline previous_;
};

// Work handed to another thread keeps the deadline of the thread that hands
// it over, and what it throws comes back to that thread:
//   DeadlineShare share;
//   std::thread worker(share.Wrap(work));
//   ... worker.join(); share.Rethrow();
class DeadlineShare {
 public:
  DeadlineShare() : deadline_(detail::threadDeadline) {}
  template <class Work>
  auto Wrap(Work& work) {
    return [this, &work] {
      detail::threadDeadline = deadline_;
      try {
        work();
      } catch (...) {
        error_ = std::current_exception();
      }
    };
  }
  // Throws again what the wrapped work threw, if anything.
  void Rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  detail::ThreadDeadline deadline_;
  std::exception_ptr error_;
};

// The deadline of the thread that makes it, for a thread that works for it.
class DeadlineHandOver {
 public:
  DeadlineHandOver() : deadline_(detail::threadDeadline) {}
  // Gives the calling thread the deadline handed over.
  void Adopt() const { detail::threadDeadline = deadline_; }

 private:
  detail::ThreadDeadline deadline_;
};

// Throws DeadlinePassed when the calling thread's deadline has passed.
inline void CheckDeadline() {
  const detail::ThreadDeadline& d = detail::threadDeadline;
  if (d.at != detail::DeadlineClock::time_point::max() && detail::DeadlineClock::now() >= d.at)
      [[unlikely]] {
    detail::ThrowDeadlinePassed();
  }
}

}  // namespace calligo::platform
