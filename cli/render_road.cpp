#include "render_road.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "calligo/block_layout.h"
#include "calligo/library.h"
#include "client/shared_block.h"
#include "client/stream_writer.h"
#include "files.h"
#include "interrupt_guard.h"

namespace calligo::cli {
namespace {

// The folder this program was started from, for the default host path.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return ".";
  path.resize(static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

RenderOutcome RenderWithHostProcess(const RenderCommand& c, std::span<const uint8_t> stream) {
  RenderOutcome outcome;
  const std::string host = c.hostPath.empty() ? ProgramFolder() + "/calligo-host" : c.hostPath;
  if (access(host.c_str(), X_OK) != 0) {
    outcome.exitCode = kExitHost;
    outcome.message = "cannot run the host " + Quoted(host) + ": " + std::strerror(errno) +
                      "\n  calligo-host is built next to calligo; give its place with --host PATH, "
                      "or render without it using --in-process";
    return outcome;
  }
  const size_t size = std::max<size_t>(block::kRequestOffset + stream.size(),
                                       block::ReplyBytes(static_cast<uint64_t>(c.maxPixels)));
  // Declared before the block, so it still holds while the block goes.
  InterruptGuard guard;
  std::optional<client::SharedBlock> block = client::SharedBlock::Create(size);
  guard.SetBlock(block ? block->Name() : std::string());
  if (!block || !block->WriteRequest(stream, 0)) {
    outcome.exitCode = kExitHost;
    outcome.message = "cannot create a shared-memory block of " + std::to_string(size) + " bytes: " +
                      std::strerror(errno) + " (is /dev/shm mounted and writable?)";
    return outcome;
  }
  switch (guard.RunHost(host, {block->Name()}, c.timeout)) {
    case client::HostOutcome::Exited:
      break;
    case client::HostOutcome::StartFailed:
      outcome.exitCode = kExitHost;
      outcome.message = "the host " + Quoted(host) + " could not be started";
      return outcome;
    case client::HostOutcome::Signalled:
      outcome.exitCode = kExitHost;
      outcome.message = "the host " + Quoted(host) + " crashed (it was ended by a signal); its reply, if any, is not trusted";
      return outcome;
    case client::HostOutcome::TimedOut:
      outcome.exitCode = kExitHost;
      outcome.message = "the host " + Quoted(host) + " did not finish within " +
                        std::to_string(c.timeout.count() / 1000.0).substr(0, 5) + " s and was stopped (--timeout)";
      return outcome;
  }
  if (const std::optional<client::Image> image = client::DecodeReply(block->Bytes())) {
    const size_t bytes = block::ReplyBytes(image->pixels.size());
    outcome.reply.assign(block->Bytes().begin(), block->Bytes().begin() + static_cast<std::ptrdiff_t>(bytes));
  }
  return outcome;
}

// The same request rendered by the library in this process, with the pixel
// budget of a block of the same size, framed as the host's reply.
RenderOutcome RenderInThisProcess(const RenderCommand& c, const client::Request& request) {
  RenderOutcome outcome;
  const int64_t budget = std::min<int64_t>(c.maxPixels, kMaxPicturePixels);
  try {
    if (const std::optional<client::Image> picture =
            RenderInProcess(request, budget, &outcome.warnings)) {
      outcome.reply = ReplyBytes(*picture);
    }
  } catch (const RenderTimedOut& e) {
    outcome.exitCode = kExitHost;
    outcome.message = e.what();
  }
  return outcome;
}

}  // namespace

std::vector<uint8_t> ReplyBytes(const client::Image& picture) {
  std::vector<uint8_t> bytes(block::ReplyBytes(picture.pixels.size()));
  client::EncodeReply(picture, bytes);
  return bytes;
}

RenderOutcome RenderOnce(const RenderCommand& c, const client::Request& request) {
  if (c.inProcess) return RenderInThisProcess(c, request);
  return RenderWithHostProcess(c, client::EncodeRequest(request));
}

}  // namespace calligo::cli
