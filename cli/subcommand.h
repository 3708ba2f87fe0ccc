#pragma once
// Parsing the words of one subcommand with CLI11, the same way for each.

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "exit_codes.h"

namespace calligo::cli {

struct ParseOutcome {
  int exitCode = kExitOk;
  std::string message;  // the help text, or what was wrong with the words
};

// Parses `args` (the words after the subcommand's name) for `app`. nullopt
// when the command should go on; otherwise the help that was asked for, or
// the error, with the exit code to end on.
inline std::optional<ParseOutcome> ParseSubcommand(CLI::App& app, const std::string& name,
                                                   const std::vector<std::string>& args) {
  std::vector<const char*> argv{name.c_str()};
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    return ParseOutcome{kExitOk, app.help()};
  } catch (const CLI::ParseError& e) {
    return ParseOutcome{kExitUsage, name + ": " + e.what() + "\nRun '" + name +
                                        " --help' for the options."};
  }
  return std::nullopt;
}

}  // namespace calligo::cli
