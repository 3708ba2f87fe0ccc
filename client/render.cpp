#include "client/render.h"

#include <unistd.h>

#include <algorithm>

#include "client/host_runner.h"
#include "client/shared_block.h"
#include "client/stream_writer.h"

namespace calligo::client {

std::string DefaultHostPath() {
  std::string exe(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (n <= 0) return "calligo-host";
  exe.resize(static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return "calligo-host";
  return exe.substr(0, slash + 1) + "calligo-host";
}

std::optional<Image> RenderWithHost(const Request& request, const HostOptions& options) {
  const std::vector<uint8_t> stream = EncodeRequest(request);
  const int64_t pixels = std::clamp<int64_t>(options.maxReplyPixels, 0, int64_t{1} << 40);
  const size_t size = std::max<size_t>(8 + stream.size(), 12 + 4 * static_cast<size_t>(pixels));
  std::optional<SharedBlock> block = SharedBlock::Create(size);
  if (!block || !block->WriteRequest(stream, 0)) return std::nullopt;
  if (RunHost(options.hostPath, {block->Name()}, options.timeout) != HostOutcome::Exited) {
    return std::nullopt;
  }
  return DecodeReply(block->Bytes());
}

}  // namespace calligo::client
