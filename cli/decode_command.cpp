// `calligo decode`: a request stream (or a whole block) printed as JSON.

#include <algorithm>
#include <cstring>
#include <iostream>
#include <span>

#include <CLI/CLI.hpp>

#include "calligo/block_layout.h"
#include "calligo/request_json.h"
#include "commands.h"
#include "exit_codes.h"
#include "files.h"
#include "input_file.h"
#include "subcommand.h"

namespace calligo::cli {

int RunDecode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app("Print a request stream as JSON, every field named as in the records.", "calligo decode");
  std::string input;
  bool block = false;
  app.add_option("FILE", input, "the request stream; - reads standard input")->required();
  app.add_flag("--block", block, "FILE is a whole block: status word, request length, then the stream");
  app.footer(kExitCodesHelp);
  if (const std::optional<ParseOutcome> done = ParseSubcommand(app, "calligo decode", args)) {
    (done->exitCode == kExitOk ? out : err) << done->message << (done->exitCode == kExitOk ? "" : "\n");
    return done->exitCode;
  }

  InputFailure failure;
  const std::optional<std::string> bytes = ReadInputFile(input, failure);
  if (!bytes) {
    err << "calligo decode: cannot read " << Quoted(input) << ": " << failure.message << "\n";
    return failure.exitCode;
  }
  std::span<const uint8_t> stream(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  if (block) {
    if (stream.size() < 8) {
      err << "calligo decode: " << input << ": a block starts with 8 bytes of header, the file has " << stream.size() << "\n";
      return kExitUsage;
    }
    uint32_t length = 0;
    std::memcpy(&length, stream.data() + 4, 4);
    stream = stream.subspan(8, std::min<size_t>(length, stream.size() - 8));
  }
  try {
    size_t trailing = 0;
    const client::Request request = DecodeRequestStream(stream, &trailing);
    out << RequestToJson(request);
    if (trailing > 0 && request.extensions == records::RequestExtensions{}) {
      err << "calligo decode: note: " << trailing << " bytes behind the suffix are ignored\n";
    } else if (trailing > 0) {
      err << "calligo decode: note: the " << trailing
          << " bytes behind the suffix carry the request's extensions (\"extensions\" above)\n";
    }
  } catch (const RequestFormatError& e) {
    err << "calligo decode: " << input << ": " << e.what() << "\n";
    return kExitUsage;
  }
  return kExitOk;
}

}  // namespace calligo::cli
