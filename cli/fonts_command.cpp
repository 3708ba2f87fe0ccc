// `calligo fonts`: the installed families and what substitute names resolve
// to, as a request sees them.

#include <algorithm>
#include <cctype>
#include <iostream>

#include <CLI/CLI.hpp>

#include "calligo/library.h"
#include "calligo/text_codec.h"
#include "commands.h"
#include "exit_codes.h"
#include "files.h"
#include "subcommand.h"

namespace calligo::cli {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}

}  // namespace

int RunFonts(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app("List the installed font families (those whose name contains PATTERN, case ignored) "
               "and what each substituted name resolves to.",
               "calligo fonts");
  std::string pattern;
  app.add_option("PATTERN", pattern, "part of a family name");
  app.footer(
      "Fonts come from fontconfig, plus the folders in CALLIGO_FONT_DIRS and the files in\n"
      "CALLIGO_FONT_FILES (both ':'-separated).\n"
      "CALLIGO_FONT_SUBSTITUTES='name=family1,family2;name2=...' adds or replaces substitutes.\n\n" +
      std::string(kExitCodesHelp));
  if (const std::optional<ParseOutcome> done = ParseSubcommand(app, "calligo fonts", args)) {
    (done->exitCode == kExitOk ? out : err) << done->message << (done->exitCode == kExitOk ? "" : "\n");
    return done->exitCode;
  }

  const std::string needle = Lower(pattern);
  size_t shown = 0;
  out << "Installed families" << (pattern.empty() ? "" : " matching " + Quoted(pattern)) << ":\n";
  for (const std::u16string& family : InstalledFamilies()) {
    const std::string name = Utf16ToUtf8(family);
    if (!needle.empty() && Lower(name).find(needle) == std::string::npos) continue;
    out << "  " << name << "\n";
    ++shown;
  }
  if (shown == 0) out << "  (none)\n";

  out << "\nSubstitutes (a request naming the left side gets the right side):\n";
  for (const FamilySubstitute& s : FamilySubstitutes()) {
    std::string candidates;
    for (const std::u16string& c : s.candidates) candidates += (candidates.empty() ? "" : ", ") + Utf16ToUtf8(c);
    out << "  " << Utf16ToUtf8(s.name) << " -> "
        << (s.resolved.empty() ? std::string("(none of them installed)") : Utf16ToUtf8(s.resolved))
        << "   [tries: " << candidates << "]\n";
  }
  const std::u16string fallback = DefaultFamily();
  out << "\nA family that is not installed renders as 黑体 -> "
      << (!fallback.empty() ? Utf16ToUtf8(fallback) : std::string("(not installed: nothing is drawn)")) << "\n";
  return kExitOk;
}

}  // namespace calligo::cli
