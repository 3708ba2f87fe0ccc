#pragma once
// Shared blocks as a caller leaves them for the host, for the tests that run
// the real host: sizes, the untouched pattern, a block holding a stream.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "calligo/block_layout.h"
#include "client/shared_block.h"

namespace calligo::testing {

// A status word that no host writes: a block still holding it was not replied to.
inline constexpr uint32_t kUntouched = 0xC0FFEE00;

// Bytes for a block that holds `streamBytes` of request and a reply of
// `replyPixels` pixels (a mebipixel unless given), whichever needs more.
inline size_t BlockFor(size_t streamBytes, int64_t replyPixels = int64_t{1} << 20) {
  return std::max(block::kRequestOffset + streamBytes,
                  block::kPixelsOffset + 4 * static_cast<size_t>(replyPixels));
}

// A new block of `blockBytes` holding status `status`, the stream's length
// and the stream. Nothing when no block could be made or it cannot hold the
// stream.
inline std::optional<client::SharedBlock> BlockWithStream(std::span<const uint8_t> stream,
                                                          size_t blockBytes,
                                                          uint32_t status = kUntouched) {
  std::optional<client::SharedBlock> made = client::SharedBlock::Create(blockBytes);
  if (!made || !made->WriteRequest(stream, status)) return std::nullopt;
  return made;
}

}  // namespace calligo::testing
