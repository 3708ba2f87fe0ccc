// `calligo render`: one request, through the host or in this process, into
// a picture file (and the reply or the request stream, when asked for).

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <span>

#include "atomic_file.h"
#include "calligo/library.h"
#include "calligo/text_codec.h"
#include "calligo/card.h"
#include "client/stream_writer.h"
#include "commands.h"
#include "exit_codes.h"
#include "files.h"
#include "font_file.h"
#include "narrow_check.h"
#include "output_format.h"
#include "render_options.h"
#include "render_road.h"

namespace calligo::cli {
namespace {

std::string NoReplyMessage(const RenderCommand& c) {
  const client::Request& r = c.request;
  std::string message = "the host wrote no reply. Likely causes:\n";
  if (r.text.empty() && r.prefix.empty() && r.suffix.empty()) message += "  - the text is empty\n";
  if (r.fontInfo.size <= 0) message += "  - the font size " + std::to_string(r.fontInfo.size) + " is not above 0\n";
  if (r.layoutInfo.margin < 0) message += "  - the negative margin leaves the picture without area\n";
  message += "  - the picture is larger than the reply block holds (" + std::to_string(c.maxPixels) +
             " pixels): use a smaller --size or --fit, or a larger --max-pixels (at most " +
             std::to_string(kMaxPicturePixels) + ")";
  return message;
}

// Warns when the family is not installed: the host then uses the default.
void WarnAboutFont(const client::Request& r, std::ostream& err) {
  if (!ResolveFamily(r.fontInfo.faceName).empty()) return;
  const std::u16string fallback = DefaultFamily();
  err << "calligo render: note: font " << Quoted(Utf16ToUtf8(r.fontInfo.faceName))
      << " is not installed; the host uses 黑体"
      << (!fallback.empty() ? " (" + Utf16ToUtf8(fallback) + ")" : std::string(" (not installed either)"))
      << ". `calligo fonts` lists the families.\n";
}

// The road the command's options choose, for the library's picture
// making: each picture through RenderOnce. The first failure of the road
// itself (the host could not start, crashed, timed out) stops the making and
// is kept; `reply` keeps the reply of the last picture made.
struct CommandRoad {
  const RenderCommand& c;
  std::optional<RenderOutcome> failure;
  std::vector<uint8_t> reply;
  RenderWarnings warnings;  // of the last picture made in this process

  PictureRoad Road() {
    PictureRoad road;
    road.render = [this](const client::Request& request) -> std::optional<client::Image> {
      if (failure) return std::nullopt;
      RenderOutcome outcome = RenderOnce(c, request);
      if (outcome.exitCode != kExitOk) {
        failure = std::move(outcome);
        return std::nullopt;
      }
      reply = std::move(outcome.reply);
      warnings = std::move(outcome.warnings);
      std::optional<client::Image> picture = client::DecodeReply(reply);
      if (!picture) return std::nullopt;
      return PictureFromReply(std::move(*picture));
    };
    // In this process the size is known without painting.
    if (c.inProcess) {
      road.measure = [this](const client::Request& request) -> std::optional<PictureSize> {
        if (failure) return std::nullopt;
        try {
          return MeasureInProcess(request, std::min<int64_t>(c.maxPixels, kMaxPicturePixels));
        } catch (const RenderTimedOut& e) {
          failure = RenderOutcome{{}, kExitHost, e.what(), {}};
          return std::nullopt;
        }
      };
    }
    return road;
  }
};

// Empty on success, otherwise the system's reason.
std::string WriteOutput(const RenderCommand& c, std::span<const uint8_t> bytes, std::ostream& out) {
  if (c.output != "-") return pictures::WriteFileAtomically(c.output, bytes);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  return out ? std::string() : std::string("write failed");
}

}  // namespace

int RunRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const ParsedRender parsed = ParseRenderArguments(args);
  if (parsed.exitCode >= 0) {
    (parsed.exitCode == kExitOk ? out : err) << parsed.message << (parsed.message.ends_with('\n') ? "" : "\n");
    return parsed.exitCode;
  }
  const RenderCommand& c = parsed.command;
  const client::Request& r = c.request;
  for (const std::string& note : c.notes) err << "calligo render: note: --request " << c.requestFile << ": " << note << "\n";

  if (c.output.empty() && c.rawPath.empty() && c.dumpPath.empty()) {
    err << "calligo render: nothing to write: give -o FILE.png (or .webp, - for standard output; "
           "--raw FILE, --dump-request FILE)\n";
    return kExitUsage;
  }
  if (r.text.empty() && r.prefix.empty() && r.suffix.empty()) {
    err << "calligo render: nothing to render: the text is empty (give it as the first word, with --text or "
           "--text-file, or as \"text\" in the --request file)\n";
    return kExitUsage;
  }
  if (c.output == "-" && &out == &std::cout && isatty(STDOUT_FILENO)) {
    err << "calligo render: -o - writes the picture to standard output, which is a terminal; "
           "redirect it (> picture.png) or give -o FILE\n";
    return kExitUsage;
  }

  WarnAboutNarrowLoss(r, err);
  if (!c.dumpPath.empty()) {
    // The request as the host is first sent it: the margin settled.
    client::Request sent = r;
    if (!c.picture.marginSet) sent.layoutInfo.margin = AutomaticMargin(sent);
    if (const std::string why = WriteFile(c.dumpPath, client::EncodeRequest(sent)); !why.empty()) {
      err << "calligo render: --dump-request: cannot write " << Quoted(c.dumpPath) << ": " << why << "\n";
      return kExitFile;
    }
  }
  if (c.output.empty() && c.rawPath.empty()) return kExitOk;

  // A font given by its file: the host adds that file to the installed fonts.
  if (!c.fontFile.empty()) AddFontFile(c.fontFile);
  WarnAboutFont(r, err);
  CommandRoad road{c, std::nullopt, {}, {}};
  PictureOutcome made = RenderPicture(r, c.picture, road.Road());
  if (road.failure) {
    err << "calligo render: " << road.failure->message << "\n";
    return road.failure->exitCode;
  }
  // Warnings about what the picture cannot show: the margin's are the
  // library's; the in-process render gives those about characters, the
  // host's reply has no room for them, so they are found here.
  RenderWarnings warnings = made.warnings;
  const RenderWarnings characters = c.inProcess ? road.warnings : CheckRequestCharacters(made.drawn);
  warnings.insert(warnings.end(), characters.begin(), characters.end());
  for (const RenderWarning& w : warnings) err << "calligo render: warning: " << w.message << "\n";
  if (!c.rawPath.empty() && !road.reply.empty()) {
    if (const std::string why = WriteFile(c.rawPath, road.reply); !why.empty()) {
      err << "calligo render: --raw: cannot write " << Quoted(c.rawPath) << ": " << why << "\n";
      return kExitFile;
    }
  }
  if (!made.problem.empty()) {
    err << "calligo render: " << made.problem
        << (c.picture.fitCanvas ? ": use a larger --canvas or a smaller --margin\n"
                                : ": give --fit to re-wrap the text and pick a font size that fits, or use a "
                                  "smaller --size or a larger --canvas\n");
    return kExitUsage;
  }
  if (!made.picture) {
    err << "calligo render: " << NoReplyMessage(c) << "\n";
    return kExitNoReply;
  }
  if (c.picture.fitCanvas) {
    const int32_t asked = r.fontInfo.size;
    if (made.fontSize != asked) {
      err << "calligo render: --fit: font size " << made.fontSize << " instead of " << asked << " to fit the canvas\n";
    } else {
      err << "calligo render: --fit: font size " << asked << " (--size, the largest it takes) fits the canvas\n";
    }
  }
  if (c.output.empty()) return kExitOk;
  const client::Image& picture = *made.picture;
  std::string why;
  const int pngLevel = c.pngLevel >= 0 ? c.pngLevel
                      : c.output == "-" ? pictures::kPngFastLevel
                                        : pictures::kPngDefaultLevel;
  const std::vector<uint8_t> bytes = EncodeImage(picture, c.format, c.quality, why, pngLevel);
  if (bytes.empty()) {
    err << "calligo render: -o: " << Quoted(c.output) << ": " << why << "\n";
    return kExitFile;
  }
  if (const std::string failed = WriteOutput(c, bytes, out); !failed.empty()) {
    err << "calligo render: -o: " << Quoted(c.output) << ": cannot write the file: " << failed << "\n";
    return kExitFile;
  }
  err << (c.output == "-" ? "standard output" : c.output) << ": " << picture.width << "x" << picture.height << "\n";
  return kExitOk;
}

client::Image PictureFromReply(client::Image reply) {
  const size_t count = reply.pixels.size();
  if (reply.width >= 4 && count >= 4) reply.pixels[count - 3] = reply.pixels[count - 4];
  return reply;
}

}  // namespace calligo::cli
