// calligo: the command a person runs. Every failure ends in a message and an
// exit code, never in an uncaught exception.

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "exit_codes.h"

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return calligo::cli::RunCli(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "calligo: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "calligo: internal error: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "calligo: internal error\n";
  }
  return calligo::cli::kExitInternal;
}
