#include "host/calligo_app.h"

#include <string_view>

#include "host/request_run.h"
#include "host/shared_block.h"
#include "platform/platform.h"

namespace calligo {

std::string BlockNameFromArguments(int argc, const char* const* argv) {
  if (argc < 2 || argv == nullptr || argv[1] == nullptr) return {};
  std::string_view name = argv[1];
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const size_t first = name.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = name.find_last_not_of(kBlanks);
  return std::string(name.substr(first, last - first + 1));
}

bool CCalligoApp::InitInstance(int argc, const char* const* argv) {
  platform::Startup();
  const std::string name = BlockNameFromArguments(argc, argv);
  MappedBlock block = MappedBlock::Open(name);
  if (block.IsOpen()) ServeRequest(block.Bytes());
  return false;  // the block is unmapped and closed on the way out
}

int CCalligoApp::ExitInstance() {
  platform::Shutdown();
  return 0;
}

}  // namespace calligo
