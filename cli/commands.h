#pragma once
// The `calligo` command: render, encode, decode and fonts, one file each
// (render_command.cpp, ...), and the dispatch between them (commands.cpp).

#include <iosfwd>
#include <string>
#include <vector>

#include "client/reply.h"

namespace calligo::cli {

// Runs one command; `args` are the words after the program name. Returns the
// exit code (exit_codes.h). Errors go to `err` as sentences a person can act on.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The subcommands; `args` are the words after the subcommand's name.
int RunRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunEncode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunDecode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunFonts(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The picture as it goes into a PNG: the reply's pixels, except that the
// pixel carrying the reply's end marker (index W*H-3, when W >= 4) takes the
// value of its left neighbour, so no stray opaque dot is left in the corner.
client::Image PictureFromReply(client::Image reply);

}  // namespace calligo::cli
