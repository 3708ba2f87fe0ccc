#include "client/render.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "calligo/block_layout.h"
#include "client/host_runner.h"
#include "client/shared_block.h"
#include "client/stream_writer.h"

namespace calligo::client {
namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

HostRender Failed(HostFailure failure, std::string message) {
  HostRender r;
  r.failure = failure;
  r.message = std::move(message);
  return r;
}

std::string Seconds(std::chrono::milliseconds t) {
  std::string s = std::to_string(static_cast<double>(t.count()) / 1000.0);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::string DefaultHostPath() {
  std::string exe(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (n <= 0) return "calligo-host";
  exe.resize(static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return "calligo-host";
  return exe.substr(0, slash + 1) + "calligo-host";
}

std::string NoPictureReasons(const Request& r, int64_t maxPixels) {
  std::string reasons;
  if (r.fontInfo.size <= 0) {
    reasons += "  - the font size " + std::to_string(r.fontInfo.size) + " is not above 0\n";
  }
  if (r.layoutInfo.margin < 0) reasons += "  - the negative margin leaves the picture without area\n";
  reasons += "  - the picture would be larger than " + std::to_string(maxPixels) +
             " pixels: use a smaller size, a fit mode, or a larger pixel budget";
  return reasons;
}

HostRender RenderWithHost(const Request& request, const HostOptions& options) {
  const std::vector<uint8_t> stream = EncodeRequest(request);
  const int64_t pixels = std::clamp<int64_t>(options.maxReplyPixels, 0, int64_t{1} << 40);
  const size_t size = std::max<size_t>(block::kRequestOffset + stream.size(),
                                       block::ReplyBytes(static_cast<uint64_t>(pixels)));
  errno = 0;
  std::optional<SharedBlock> block = SharedBlock::Create(size);
  if (!block || !block->WriteRequest(stream, 0)) {
    return Failed(HostFailure::SharedMemory,
                  "cannot create a shared-memory block of " + std::to_string(size) +
                      " bytes: " + std::strerror(errno ? errno : ENOMEM) +
                      " (is /dev/shm mounted and writable, and is there room in it?)");
  }
  int startError = 0;
  switch (RunHost(options.hostPath, {block->Name()}, options.timeout, &startError)) {
    case HostOutcome::Exited:
      break;
    case HostOutcome::StartFailed:
      return Failed(HostFailure::StartFailed,
                    "the host " + Quoted(options.hostPath) +
                        " could not be started: " + std::strerror(startError) +
                        (startError == ENOENT ? " (no such file: give the path of calligo-host)"
                         : startError == EACCES ? " (not executable)"
                                                : ""));
    case HostOutcome::Signalled:
      return Failed(HostFailure::Crashed, "the host " + Quoted(options.hostPath) +
                                              " crashed (it was ended by a signal); "
                                              "its reply, if any, is not trusted");
    case HostOutcome::TimedOut:
      return Failed(HostFailure::TimedOut, "the host " + Quoted(options.hostPath) +
                                               " did not finish within " +
                                               Seconds(options.timeout) + " s and was stopped");
  }
  HostRender result;
  result.image = DecodeReply(block->Bytes());
  if (!result.image) {
    return Failed(HostFailure::NoReply,
                  "the host wrote no reply. Likely causes:\n" + NoPictureReasons(request, pixels));
  }
  return result;
}

}  // namespace calligo::client
