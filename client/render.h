#pragma once
// The whole road from the caller's side: encode the request, create a block
// big enough for it and for the reply, run the host, decode the reply.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "client/reply.h"
#include "client/request.h"

namespace calligo::client {

// calligo-host in the folder of the running program (found through
// /proc/self/exe), or "calligo-host" in the working folder when that fails.
std::string DefaultHostPath();

struct HostOptions {
  std::string hostPath = DefaultHostPath();  // a path; not searched in PATH
  std::chrono::milliseconds timeout{30000};
  // The largest reply the block is sized for. The block is sparse, so only
  // the pages the host writes cost memory.
  int64_t maxReplyPixels = int64_t{1} << 26;
};

// nullopt when the host wrote no reply (or could not be run).
std::optional<Image> RenderWithHost(const Request& request, const HostOptions& options);

}  // namespace calligo::client
