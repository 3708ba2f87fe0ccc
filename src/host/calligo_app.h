#pragma once
// The host application: one process serves exactly one request. InitInstance
// carries the whole run and returns false, so no message loop follows;
// ExitInstance shuts the platform down. The exit code carries no information;
// the block's status word does.

#include <string>

namespace calligo {

class CCalligoApp {
 public:
  // Starts the platform, serves the request in the block named by the first
  // argument and releases everything. Always false.
  bool InitInstance(int argc, const char* const* argv);
  // Shuts the platform down; the process's exit code (always 0).
  int ExitInstance();
};

// The block name from the command line: the first argument after the program
// name with surrounding white space removed; empty without one.
std::string BlockNameFromArguments(int argc, const char* const* argv);

}  // namespace calligo
