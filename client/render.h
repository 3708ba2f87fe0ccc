#pragma once
// The whole road from the caller's side: encode the request, create a block
// big enough for it and for the reply, run the host, decode the reply, and
// say why when there is no picture.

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

// Why a request through the host gave no picture.
enum class HostFailure {
  None,
  SharedMemory,  // the block could not be created or the request does not fit
  StartFailed,   // the host program could not be started
  Crashed,       // the host was ended by a signal
  TimedOut,      // the host overran the time-out and was stopped
  NoReply,       // the host ended without writing a reply
};

// A picture, or why there is none (`failure` and a message a person can act
// on). Reads like std::optional<Image>.
struct HostRender {
  std::optional<Image> image;
  HostFailure failure = HostFailure::None;
  std::string message;

  explicit operator bool() const { return image.has_value(); }
  const Image& operator*() const { return *image; }
  const Image* operator->() const { return &*image; }
};

HostRender RenderWithHost(const Request& request, const HostOptions& options);

// The likely causes of a request giving no picture, one "  - ..." line each:
// what the request itself shows (empty text, size, negative margin), then the
// pixel budget `maxPixels`.
std::string NoPictureReasons(const Request& request, int64_t maxPixels);

}  // namespace calligo::client
