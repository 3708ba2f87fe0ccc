// `calligo encode`: a request in JSON to the request stream the host reads.

#include <unistd.h>

#include <iostream>

#include <CLI/CLI.hpp>

#include "client/stream_writer.h"
#include "calligo/defaults.h"
#include "calligo/request_json.h"
#include "commands.h"
#include "exit_codes.h"
#include "files.h"
#include "input_file.h"
#include "subcommand.h"

namespace calligo::cli {

int RunEncode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app("Write the request stream for a JSON request (the bytes a caller puts at offset 8 of the block).",
               "calligo encode");
  std::string input, output;
  app.add_option("FILE.json", input, "the request in JSON; - reads standard input")->required();
  app.add_option("-o,--output", output, "write here instead of standard output")->type_name("FILE");
  app.footer(kExitCodesHelp);
  if (const std::optional<ParseOutcome> done = ParseSubcommand(app, "calligo encode", args)) {
    (done->exitCode == kExitOk ? out : err) << done->message << (done->exitCode == kExitOk ? "" : "\n");
    return done->exitCode;
  }

  InputFailure failure;
  const std::optional<std::string> json = ReadInputFile(input, failure);
  if (!json) {
    err << "calligo encode: cannot read " << Quoted(input) << ": " << failure.message << "\n";
    return failure.exitCode;
  }
  // A file means the same here as in `calligo render --request`: its fields
  // over the defaults for people.
  client::Request request = DefaultRequest();
  std::vector<std::string> notes;
  try {
    ApplyRequestFile(*json, request, &notes);
  } catch (const RequestFormatError& e) {
    err << "calligo encode: " << input << ": " << e.what() << "\n";
    return kExitUsage;
  }
  for (const std::string& note : notes) err << "calligo encode: note: " << input << ": " << note << "\n";
  const std::vector<uint8_t> stream = client::EncodeRequest(request);
  if (!output.empty()) {
    if (const std::string failed = WriteFile(output, stream); !failed.empty()) {
      err << "calligo encode: cannot write " << Quoted(output) << ": " << failed << "\n";
      return kExitFile;
    }
    return kExitOk;
  }
  if (&out == &std::cout && isatty(STDOUT_FILENO)) {
    err << "calligo encode: the stream is binary; redirect it (> request.bin) or give -o FILE\n";
    return kExitUsage;
  }
  out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  out.flush();
  return out ? kExitOk : kExitFile;
}

}  // namespace calligo::cli
