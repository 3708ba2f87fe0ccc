#include "commands.h"

#include <iostream>
#include <iterator>
#include <optional>

#include "batch.h"
#include "exit_codes.h"
#include "files.h"
#include "suggest.h"
#include "version.h"

namespace calligo::cli {
namespace {

const char* const kOverview =
    "calligo: styled text in, pixels out.\n"
    "\n"
    "Usage:\n"
    "  calligo render TEXT [OPTIONS] -o FILE  render text to a .png or .webp (see calligo render --help)\n"
    "  calligo render --batch FILE.jsonl      render one JSON request per line, in parallel\n"
    "  calligo encode FILE.json [-o FILE]     write the request stream the host reads\n"
    "  calligo decode FILE                    print a request stream as JSON (- reads standard input)\n"
    "  calligo fonts [PATTERN]                list font families and what substitutes resolve to\n"
    "  calligo --version                      print the version\n"
    "\n";

const char* const kCommands[] = {"render", "encode", "decode", "fonts", "help"};

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kOverview << kExitCodesHelp;
    return kExitUsage;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "render") return IsBatchRender(rest) ? RunBatch(rest, out, err) : RunRender(rest, out, err);
  if (command == "encode") return RunEncode(rest, out, err);
  if (command == "decode") return RunDecode(rest, out, err);
  if (command == "fonts") return RunFonts(rest, out, err);
  if (command == "--help" || command == "-h" || command == "help") {
    out << kOverview << kExitCodesHelp;
    return kExitOk;
  }
  if (command == "--version" || command == "-V" || command == "version") {
    out << kVersionText << "\n";
    return kExitOk;
  }
  err << "calligo: unknown command " << Quoted(command);
  const std::vector<std::string> known(std::begin(kCommands), std::end(kCommands));
  if (const std::optional<std::string> near = ClosestName(command, known); near && !command.starts_with('-')) {
    err << ": did you mean " << *near << "?";
  }
  err << "\n\n" << kOverview;
  return kExitUsage;
}

}  // namespace calligo::cli
