// The caller's whole road for one request, as a program to time: create a
// fresh shared block, write the request stream into it, start calligo-host on
// it, wait, and check the reply.
//
//   e2e_drive REQUEST_FILE [HOST]
//
// HOST defaults to calligo-host next to this program. Exits 0 when a complete
// reply came back, 1 otherwise.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "client/host_runner.h"
#include "client/render.h"
#include "client/reply.h"
#include "client/shared_block.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: e2e_drive REQUEST_FILE [HOST]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
  calligo::client::HostOptions options;
  if (argc == 3) options.hostPath = argv[2];

  const size_t size = 12 + 4 * static_cast<size_t>(options.maxReplyPixels);
  auto block = calligo::client::SharedBlock::Create(std::max(size, 8 + stream.size()));
  if (!block || !block->WriteRequest(stream, 0)) return 1;
  if (calligo::client::RunHost(options.hostPath, {block->Name()}, options.timeout) !=
      calligo::client::HostOutcome::Exited) {
    return 1;
  }
  return calligo::client::DecodeReply(block->Bytes()) ? 0 : 1;
}
