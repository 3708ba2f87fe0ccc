#pragma once
// The host application: one process serves exactly one request. InitInstance
// carries the whole run and returns false, so no message loop follows;
// ExitInstance shuts the platform down. The exit code carries no information;
// the block's status word does.
//
// However the run ends early, it ends without a reply and with the block as
// the caller left it, because only the final pass writes into the block:
//   - past the deadline (CALLIGO_TIME_LIMIT seconds, default 60), whatever the
//     host is doing, even waiting in a system call;
//   - when memory runs out anywhere (an allocation that fails ends the
//     process at once instead of unwinding through code that cannot take it);
//   - on any other exception that reaches the top of the run;
//   - when the block loses its pages under the host (SIGBUS).

#include <string>

#include "platform/deadline.h"

namespace calligo {

class CCalligoApp {
 public:
  // Starts the deadline and the platform, serves the request in the block
  // named by the first argument and releases everything. Always false.
  bool InitInstance(int argc, const char* const* argv);
  // Shuts the platform down; the process's exit code (always 0).
  int ExitInstance();
};

// The block name from the command line: the first argument after the program
// name with surrounding white space removed; empty without one.
std::string BlockNameFromArguments(int argc, const char* const* argv);

// The deadline's setting is read as for every render (platform/deadline.h).
inline constexpr double kDefaultTimeLimitSeconds = platform::kDefaultTimeLimitSeconds;
inline constexpr double kLongestTimeLimitSeconds = platform::kLongestTimeLimitSeconds;
using platform::TimeLimitSeconds;

}  // namespace calligo
