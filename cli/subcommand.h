#pragma once
// Parsing the words of one subcommand with CLI11, the same way for each:
// help and --version end the command, and a mistyped option is answered
// with the nearest real one.

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "exit_codes.h"
#include "suggest.h"

namespace calligo::cli {

struct ParseOutcome {
  int exitCode = kExitOk;
  std::string message;  // the help text, or what was wrong with the words
};

// The first word of `args` that looks like an option `app` does not have,
// with the nearest option it does have: "unknown option --strok: did you
// mean --stroke?". Empty when every option is known.
inline std::string UnknownOption(const CLI::App& app, const std::vector<std::string>& args) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& n : option->get_lnames()) names.push_back("--" + n);
    for (const std::string& n : option->get_snames()) names.push_back("-" + n);
  }
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;
    double number = 0;
    if (std::from_chars(arg.data(), arg.data() + arg.size(), number).ptr == arg.data() + arg.size()) continue;
    const std::string name = arg.substr(0, arg.find('='));
    if (arg[1] != '-' && name.size() > 2) continue;  // -ofile: a short option with its value
    if (app.get_option_no_throw(name) != nullptr) continue;
    if (const std::optional<std::string> near = ClosestName(name, names)) {
      return "unknown option " + name + ": did you mean " + *near + "?";
    }
    return "unknown option " + name;
  }
  return "";
}

// Parses `args` (the words after the subcommand's name) for `app`. nullopt
// when the command should go on; otherwise the help or version that was
// asked for, or the error, with the exit code to end on.
inline std::optional<ParseOutcome> ParseSubcommand(CLI::App& app, const std::string& name,
                                                   const std::vector<std::string>& args) {
  std::vector<const char*> argv{name.c_str()};
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    return ParseOutcome{kExitOk, app.help()};
  } catch (const CLI::CallForVersion& e) {
    return ParseOutcome{kExitOk, e.what()};
  } catch (const CLI::ParseError& e) {
    const std::string unknown = UnknownOption(app, args);
    return ParseOutcome{kExitUsage, name + ": " + (unknown.empty() ? std::string(e.what()) : unknown) +
                                        "\nRun '" + name + " --help' for the options."};
  }
  return std::nullopt;
}

}  // namespace calligo::cli
