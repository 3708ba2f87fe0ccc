#pragma once
// One request, from the shared block to the reply (host/reply.h writes the
// reply). A request that fails in any way leaves the whole block untouched.
// Nothing is written into the block before the final pass, so a run that
// ends early for any reason (a signal, the deadline, no memory) leaves it so too.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/reply.h"
#include "platform/bitmap.h"

namespace calligo {

// A rendered picture in straight ARGB, row by row.
struct RenderedImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

// Reads the request stream and paints it on the road (render/request_road.h)
// into a premultiplied bitmap of the canvas size. nullopt when the stream is
// short, the canvas has no area or holds more than `maxPixels`, or memory ran
// out.
std::optional<platform::Bitmap> RenderRequest(std::span<const uint8_t> stream, int64_t maxPixels);

// Serves the request held in `block` and writes the reply into it. True when
// a reply was written; false leaves every byte of the block as it was. The
// layers are painted in memory of the process's own (render::Picture); the
// block is written only by the final pass (FinishReply), once every layer is
// complete, which composites them band by band straight into the reply.
bool ServeRequest(ReplyBlock& block);
// The same on memory that this process owns.
bool ServeRequest(std::span<uint8_t> block);

// The same run on a request stream in memory, without a block.
std::optional<RenderedImage> RenderRequestInProcess(std::span<const uint8_t> stream);

}  // namespace calligo
