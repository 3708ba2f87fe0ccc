#pragma once
// Starts the host process directly (posix_spawn, no shell) and waits for it
// with a time-out; a host that overruns it is killed.

#include <chrono>
#include <string>
#include <vector>

namespace calligo::client {

enum class HostOutcome {
  Exited,       // ended on its own (its exit code carries no information)
  Signalled,    // ended by a signal: a reply it left may be incomplete
  TimedOut,     // killed after the time-out
  StartFailed,  // could not be started
};

// Runs `hostPath` with `arguments` (argv[1]...) and waits at most `timeout`.
// When the host cannot be started, `startError` (if given) receives the
// system's error number.
HostOutcome RunHost(const std::string& hostPath, const std::vector<std::string>& arguments,
                    std::chrono::milliseconds timeout, int* startError = nullptr);

}  // namespace calligo::client
