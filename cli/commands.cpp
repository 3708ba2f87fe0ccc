#include "commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>

#include <CLI/CLI.hpp>

#include "atomic_file.h"
#include "batch.h"
#include "client/host_runner.h"
#include "client/shared_block.h"
#include "client/stream_writer.h"
#include "exit_codes.h"
#include "narrow_check.h"
#include "host/request_run.h"
#include "platform/checked.h"
#include "platform/font.h"
#include "platform/platform.h"
#include "canvas.h"
#include "font_file.h"
#include "input_file.h"
#include "interrupt_guard.h"
#include "output_format.h"
#include "render_options.h"
#include "subcommand.h"
#include "suggest.h"
#include "version.h"
#include "request_json.h"
#include "text_codec.h"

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

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A canvas without --background: transparent, the way the reply leaves
// pixels that nothing painted.
constexpr uint32_t kTransparentCanvas = 0x00FFFFFF;

// The folder this program was started from, for the default host path.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return ".";
  path.resize(static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Empty on success, otherwise the system's reason.
std::string WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return std::strerror(errno);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) return "write failed";
  return {};
}

// What the host did with one request: a reply (as the bytes it wrote), or
// why there is none.
struct RenderOutcome {
  std::vector<uint8_t> reply;  // status, size, pixels and marker; empty: no reply
  int exitCode = kExitOk;
  std::string message;
};

RenderOutcome RenderWithHostProcess(const RenderCommand& c, std::span<const uint8_t> stream) {
  RenderOutcome outcome;
  const std::string host = c.hostPath.empty() ? ProgramFolder() + "/calligo-host" : c.hostPath;
  if (access(host.c_str(), X_OK) != 0) {
    outcome.exitCode = kExitHost;
    outcome.message = "cannot run the host " + Quoted(host) + ": " + std::strerror(errno) +
                      "\n  calligo-host is built next to calligo; give its place with --host PATH, "
                      "or render without it using --in-process";
    return outcome;
  }
  const size_t size = std::max<size_t>(8 + stream.size(), kReplyHeaderBytes + 4 * static_cast<size_t>(c.maxPixels));
  // Declared before the block, so it still holds while the block goes.
  InterruptGuard guard;
  std::optional<client::SharedBlock> block = client::SharedBlock::Create(size);
  guard.SetBlock(block ? block->Name() : std::string());
  if (!block || !block->WriteRequest(stream, 0)) {
    outcome.exitCode = kExitHost;
    outcome.message = "cannot create a shared-memory block of " + std::to_string(size) + " bytes: " +
                      std::strerror(errno) + " (is /dev/shm mounted and writable?)";
    return outcome;
  }
  switch (guard.RunHost(host, {block->Name()}, c.timeout)) {
    case client::HostOutcome::Exited:
      break;
    case client::HostOutcome::StartFailed:
      outcome.exitCode = kExitHost;
      outcome.message = "the host " + Quoted(host) + " could not be started";
      return outcome;
    case client::HostOutcome::Signalled:
      outcome.exitCode = kExitHost;
      outcome.message = "the host " + Quoted(host) + " crashed (it was ended by a signal); its reply, if any, is not trusted";
      return outcome;
    case client::HostOutcome::TimedOut:
      outcome.exitCode = kExitHost;
      outcome.message = "the host " + Quoted(host) + " did not finish within " +
                        std::to_string(c.timeout.count() / 1000.0).substr(0, 5) + " s and was stopped (--timeout)";
      return outcome;
  }
  if (const std::optional<client::Image> image = client::DecodeReply(block->Bytes())) {
    const size_t bytes = kReplyHeaderBytes + 4 * image->pixels.size();
    outcome.reply.assign(block->Bytes().begin(), block->Bytes().begin() + static_cast<std::ptrdiff_t>(bytes));
  }
  return outcome;
}

// The host's own run inside this process, with the same pixel budget as a
// block of the same size, writing the same reply.
RenderOutcome RenderInThisProcess(const RenderCommand& c, std::span<const uint8_t> stream) {
  RenderOutcome outcome;
  const int64_t budget = std::min<int64_t>(c.maxPixels, platform::kMaxBitmapPixels);
  std::optional<platform::Bitmap> bitmap = RenderRequest(stream, budget);
  if (!bitmap) return outcome;
  const size_t pixels = static_cast<size_t>(bitmap->Width()) * static_cast<size_t>(bitmap->Height());
  outcome.reply.assign(kReplyHeaderBytes + 4 * pixels, 0);
  if (!WriteReply(outcome.reply, *bitmap)) outcome.reply.clear();
  return outcome;
}

std::string NoReplyMessage(const RenderCommand& c) {
  const client::Request& r = c.request;
  std::string message = "the host wrote no reply. Likely causes:\n";
  if (r.text.empty() && r.prefix.empty() && r.suffix.empty()) message += "  - the text is empty\n";
  if (r.fontInfo.size <= 0) message += "  - the font size " + std::to_string(r.fontInfo.size) + " is not above 0\n";
  if (r.layoutInfo.margin < 0) message += "  - the negative margin leaves the picture without area\n";
  message += "  - the picture is larger than the reply block holds (" + std::to_string(c.maxPixels) +
             " pixels): use a smaller --size or --fit, or a larger --max-pixels (at most " +
             std::to_string(platform::kMaxBitmapPixels) + ")";
  return message;
}

// Warns when the family is not installed: the host then uses the default.
void WarnAboutFont(const client::Request& r, std::ostream& err) {
  platform::Startup();
  if (platform::FontFamily::FromName(r.fontInfo.faceName).IsValid()) return;
  const platform::FontFamily fallback = platform::FontFamily::FromName(u"黑体");
  err << "calligo render: note: font " << Quoted(Utf16ToUtf8(r.fontInfo.faceName))
      << " is not installed; the host uses 黑体"
      << (fallback.IsValid() ? " (" + Utf16ToUtf8(fallback.Name()) + ")" : std::string(" (not installed either)"))
      << ". `calligo fonts` lists the families.\n";
}

RenderOutcome RenderOnce(const RenderCommand& c, const client::Request& request) {
  const std::vector<uint8_t> stream = client::EncodeRequest(request);
  return c.inProcess ? RenderInThisProcess(c, stream) : RenderWithHostProcess(c, stream);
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
  client::Request request;
  std::vector<std::string> notes;
  try {
    ApplyRequestJson(*json, request, &notes);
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
    if (trailing > 0) err << "calligo decode: note: " << trailing << " bytes behind the suffix are ignored\n";
  } catch (const RequestFormatError& e) {
    err << "calligo decode: " << input << ": " << e.what() << "\n";
    return kExitUsage;
  }
  return kExitOk;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}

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

  platform::Startup();
  const std::string needle = Lower(pattern);
  size_t shown = 0;
  out << "Installed families" << (pattern.empty() ? "" : " matching " + Quoted(pattern)) << ":\n";
  for (const std::u16string& family : platform::InstalledFamilies()) {
    const std::string name = Utf16ToUtf8(family);
    if (!needle.empty() && Lower(name).find(needle) == std::string::npos) continue;
    out << "  " << name << "\n";
    ++shown;
  }
  if (shown == 0) out << "  (none)\n";

  out << "\nSubstitutes (a request naming the left side gets the right side):\n";
  for (const platform::FamilySubstitute& s : platform::SubstitutionTable()) {
    std::string candidates;
    for (const std::u16string& c : s.candidates) candidates += (candidates.empty() ? "" : ", ") + Utf16ToUtf8(c);
    out << "  " << Utf16ToUtf8(s.name) << " -> "
        << (s.resolved.empty() ? std::string("(none of them installed)") : Utf16ToUtf8(s.resolved))
        << "   [tries: " << candidates << "]\n";
  }
  const platform::FontFamily fallback = platform::FontFamily::FromName(u"黑体");
  out << "\nA family that is not installed renders as 黑体 -> "
      << (fallback.IsValid() ? Utf16ToUtf8(fallback.Name()) : std::string("(not installed: nothing is drawn)")) << "\n";
  return kExitOk;
}

}  // namespace

client::Image PictureFromReply(client::Image reply) {
  const size_t count = reply.pixels.size();
  if (reply.width >= 4 && count >= 4) reply.pixels[count - 3] = reply.pixels[count - 4];
  return reply;
}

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
