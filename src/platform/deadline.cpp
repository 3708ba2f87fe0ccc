#include "platform/deadline.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

namespace calligo::platform {
namespace {

constexpr std::string_view kBlanks = " \t\n\v\f\r";

std::string SecondsText(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

double TimeLimitSeconds(const char* setting) {
  if (setting == nullptr) return kDefaultTimeLimitSeconds;
  std::string_view text = setting;
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return kDefaultTimeLimitSeconds;
  text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  // Plain decimal notation only: no sign, no hexadecimal, no "inf" or "nan".
  if (text.find_first_not_of("0123456789.eE+-") != std::string_view::npos ||
      !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) {
    return kDefaultTimeLimitSeconds;
  }
  const std::string copy(text);
  char* end = nullptr;
  const double seconds = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !(seconds > 0)) return kDefaultTimeLimitSeconds;
  return std::min(seconds, kLongestTimeLimitSeconds);
}

double TimeLimitFromEnvironment() { return TimeLimitSeconds(std::getenv("CALLIGO_TIME_LIMIT")); }

DeadlinePassed::DeadlinePassed(double seconds)
    : std::runtime_error("the render did not finish within " + SecondsText(seconds) +
                         " s (CALLIGO_TIME_LIMIT) and was stopped"),
      seconds_(seconds) {}

namespace detail {
void ThrowDeadlinePassed() { throw DeadlinePassed(threadDeadline.seconds); }
}  // namespace detail

DeadlineScope::DeadlineScope(double seconds) : previous_(detail::threadDeadline) {
  using namespace std::chrono;
  const auto now = detail::DeadlineClock::now();
  // Clamped so that the sum cannot overflow the clock's range.
  const auto left = duration_cast<detail::DeadlineClock::duration>(
      duration<double>(std::clamp(seconds, 0.0, kLongestTimeLimitSeconds)));
  const auto at = left < detail::DeadlineClock::time_point::max() - now
                      ? now + left
                      : detail::DeadlineClock::time_point::max() - detail::DeadlineClock::duration(1);
  if (at < previous_.at) detail::threadDeadline = {at, seconds};
}

DeadlineScope::~DeadlineScope() { detail::threadDeadline = previous_; }

}  // namespace calligo::platform
