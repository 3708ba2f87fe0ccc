#include "host/calligo_app.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string_view>

#include "host/request_run.h"
#include "host/shared_block.h"
#include "platform/platform.h"

namespace calligo {
namespace {

constexpr std::string_view kBlanks = " \t\n\v\f\r";

// Ends the process on the spot without a reply. Only _exit: it is safe in a
// signal handler and in a failing allocation alike, and the block needs no
// cleaning up because nothing was written into it before the final pass.
[[noreturn]] void EndWithoutReply() { _exit(0); }
void EndOnSignal(int) { EndWithoutReply(); }

void EndOn(int signal) {
  struct sigaction action {};
  action.sa_handler = EndOnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// A one-shot wall-clock timer: SIGALRM ends the process wherever it is.
void StartDeadline(double seconds) {
  EndOn(SIGALRM);
  double whole = 0;
  const double fraction = std::modf(seconds, &whole);
  struct itimerval timer {};
  timer.it_value.tv_sec = static_cast<time_t>(whole);
  timer.it_value.tv_usec = static_cast<suseconds_t>(fraction * 1e6);
  if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) timer.it_value.tv_usec = 1;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

std::string BlockNameFromArguments(int argc, const char* const* argv) {
  if (argc < 2 || argv == nullptr || argv[1] == nullptr) return {};
  std::string_view name = argv[1];
  const size_t first = name.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = name.find_last_not_of(kBlanks);
  return std::string(name.substr(first, last - first + 1));
}

bool CCalligoApp::InitInstance(int argc, const char* const* argv) {
  // First of all, so that nothing the host does can outlast it.
  StartDeadline(platform::TimeLimitFromEnvironment());
  // A caller that shrinks the block under the host makes the next access to
  // the lost pages fault.
  EndOn(SIGBUS);
  std::set_new_handler(EndWithoutReply);

  try {
    // The block is opened, and so locked, before the platform starts (which
    // may scan fonts): a second host on the same block learns at once that
    // it is not wanted.
    const std::string name = BlockNameFromArguments(argc, argv);
    MappedBlock block = MappedBlock::Open(name);
    platform::Startup();
    if (block.IsOpen()) ServeRequest(block);
  } catch (...) {
    // No reply: the block is written only by the final pass, which throws
    // nothing.
  }
  return false;  // the block is unmapped and closed (and unlocked) on the way out
}

int CCalligoApp::ExitInstance() {
  platform::Shutdown();
  return 0;
}

}  // namespace calligo
