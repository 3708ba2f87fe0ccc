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
#include "canvas.h"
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

// A canvas without --background: transparent, the way the reply leaves
// pixels that nothing painted.
constexpr uint32_t kTransparentCanvas = 0x00FFFFFF;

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

bool Fits(const client::Image& picture, const RenderCommand& c) {
  return picture.width <= c.canvasWidth && picture.height <= c.canvasHeight;
}

// Bare --fit: renders again at a smaller font size until the picture fits
// the canvas. Stroke widths and the shadow distance follow the font size,
// the margin does not, so each try scales the part that grows with the
// size by the ratio still missing. The last picture, fitting or not.
struct FittedRender {
  RenderOutcome outcome;
  int32_t size = 0;
};
FittedRender FitIntoCanvas(const RenderCommand& c, client::Request request, RenderOutcome outcome,
                           std::optional<client::Image>& picture) {
  constexpr int kMaxTries = 12;
  const double margin = std::max(0.0f, request.layoutInfo.margin);
  for (int attempt = 0; attempt < kMaxTries && picture && !Fits(*picture, c); ++attempt) {
    const auto ratio = [&](int32_t canvas, int32_t pictureSide) {
      return std::max(0.0, canvas - margin) / std::max(1.0, pictureSide - margin);
    };
    const double scale = std::min(ratio(c.canvasWidth, picture->width), ratio(c.canvasHeight, picture->height));
    const int32_t current = request.fontInfo.size;
    const int32_t next = std::min(current - 1, static_cast<int32_t>(std::floor(current * scale)));
    if (next < 1) break;
    client::Request smaller = request;
    smaller.fontInfo.size = next;
    RenderOutcome tried = RenderOnce(c, smaller);
    if (tried.exitCode != kExitOk) return {std::move(tried), next};
    std::optional<client::Image> triedPicture = client::DecodeReply(tried.reply);
    if (!triedPicture) break;  // no reply at this size: keep the last picture
    request = std::move(smaller);
    outcome = std::move(tried);
    picture = std::move(triedPicture);
  }
  return {std::move(outcome), request.fontInfo.size};
}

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
    if (const std::string why = WriteFile(c.dumpPath, client::EncodeRequest(r)); !why.empty()) {
      err << "calligo render: --dump-request: cannot write " << Quoted(c.dumpPath) << ": " << why << "\n";
      return kExitFile;
    }
  }
  if (c.output.empty() && c.rawPath.empty()) return kExitOk;

  // A font given by its file: the host adds that file to the installed fonts.
  if (!c.fontFile.empty()) AddFontFile(c.fontFile);
  WarnAboutFont(r, err);
  // On a canvas, a flat background fills the whole canvas and the text is
  // laid over it; drawn into the picture too, a colour that is not opaque
  // would cover the picture's area twice.
  client::Request request = r;
  uint32_t canvasColor = kTransparentCanvas;
  client::PaintInfo& background = request.styleInfo.background.paint;
  if (c.canvasWidth > 0 && background.enabled != 0 && background.gradientMode == 0) {
    canvasColor = background.color;
    background.enabled = 0;
  }
  RenderOutcome outcome = RenderOnce(c, request);
  if (outcome.exitCode != kExitOk) {
    err << "calligo render: " << outcome.message << "\n";
    return outcome.exitCode;
  }
  if (outcome.reply.empty()) {
    err << "calligo render: " << NoReplyMessage(c) << "\n";
    return kExitNoReply;
  }
  std::optional<client::Image> reply = client::DecodeReply(outcome.reply);
  if (reply && c.canvasWidth > 0 && c.fitCanvas && !Fits(*reply, c)) {
    const int32_t asked = r.fontInfo.size;
    FittedRender fitted = FitIntoCanvas(c, request, std::move(outcome), reply);
    outcome = std::move(fitted.outcome);
    if (outcome.exitCode != kExitOk) {
      err << "calligo render: " << outcome.message << "\n";
      return outcome.exitCode;
    }
    if (reply && Fits(*reply, c)) {
      err << "calligo render: --fit: font size " << fitted.size << " instead of " << asked << " to fit the canvas\n";
    }
  }

  // Warnings about what the picture cannot show: the in-process render gives
  // them; the host's reply has no room for them, so they are found here.
  const RenderWarnings warnings = c.inProcess ? outcome.warnings : CheckRequestCharacters(request);
  for (const RenderWarning& w : warnings) err << "calligo render: warning: " << w.message << "\n";

  if (!c.rawPath.empty() && !outcome.reply.empty()) {
    if (const std::string why = WriteFile(c.rawPath, outcome.reply); !why.empty()) {
      err << "calligo render: --raw: cannot write " << Quoted(c.rawPath) << ": " << why << "\n";
      return kExitFile;
    }
  }
  if (!reply) {
    err << "calligo render: the reply is incomplete\n";
    return kExitNoReply;
  }
  if (c.output.empty()) return kExitOk;

  client::Image picture = PictureFromReply(std::move(*reply));
  if (c.canvasWidth > 0) {
    if (!Fits(picture, c)) {
      err << "calligo render: the picture (" << picture.width << "x" << picture.height
          << ") does not fit the canvas (" << c.canvasWidth << "x" << c.canvasHeight << ")"
          << (c.fitCanvas ? ", not even at a smaller font size: use a larger --canvas or a smaller --margin\n"
                          : ": give --fit to make the font size smaller, or use a smaller --size or a larger "
                            "--canvas\n");
      return kExitUsage;
    }
    picture = PlaceOnCanvas(picture, c.canvasWidth, c.canvasHeight, c.gravity, canvasColor);
  }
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
