#pragma once
// The two roads a `calligo render` request can take: through calligo-host on
// a shared block (the default), or in this process (--in-process). Both end
// in the same thing: the reply as the host writes it into the block.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "calligo/library.h"
#include "client/reply.h"
#include "client/request.h"
#include "exit_codes.h"
#include "render_options.h"

namespace calligo::cli {

// What one request gave: a reply (as the bytes the host wrote), or why there
// is none.
struct RenderOutcome {
  std::vector<uint8_t> reply;  // status, size, pixels and marker; empty: no reply
  int exitCode = kExitOk;
  std::string message;
  // What the in-process render noticed and drew anyway; the host road has no
  // room for warnings in its reply (the command checks those itself).
  RenderWarnings warnings;
};

// `request` through the road `c` asks for, with the same pixel budget on
// both: what a block for `c.maxPixels` pixels can hold.
RenderOutcome RenderOnce(const RenderCommand& c, const client::Request& request);

// The reply a block holds after the host answered with `picture`: status,
// size, the pixels and, over the pixel with index W*H-3, the end marker.
std::vector<uint8_t> ReplyBytes(const client::Image& picture);

}  // namespace calligo::cli
