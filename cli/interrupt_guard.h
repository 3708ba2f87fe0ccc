#pragma once
// Leaves nothing behind when calligo is interrupted. While the host works on
// a shared block, SIGINT, SIGTERM and SIGHUP end the host and remove the
// block before calligo ends by that same signal (so a shell still sees the
// interrupt). Without this, Ctrl-C would leave the block, sized for the
// largest picture, in the shared-memory folder until the next reboot.

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/host_runner.h"

namespace calligo::cli {

class InterruptGuard {
 public:
  // Takes the three signals over (those not ignored: a job started with
  // them ignored keeps them so) and holds them back until SetBlock.
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // The block to remove on an interrupt ("/name" as shm_open takes it); lets
  // the signals through from here on. Empty: no block was made.
  void SetBlock(const std::string& name);

  // Runs the host as client::RunHost does (no shell, killed after
  // `timeout`), with its process known to the interrupt handler from the
  // moment it exists until it has been waited for.
  client::HostOutcome RunHost(const std::string& hostPath, const std::vector<std::string>& arguments,
                              std::chrono::milliseconds timeout);

 private:
  sigset_t signals_{};
  sigset_t previousMask_{};
  struct sigaction previous_[3]{};
  bool installed_[3]{};
};

}  // namespace calligo::cli
