#include "render_options.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <algorithm>

#include <CLI/CLI.hpp>

#include "calligo/color.h"
#include "calligo/library.h"
#include "calligo/record_fields.h"
#include "calligo/request_json.h"
#include "calligo/text_codec.h"
#include "exit_codes.h"
#include "font_file.h"
#include "input_file.h"
#include "subcommand.h"
#include "version.h"

namespace calligo::cli {
namespace {

using records::BoxFromPixels;

// What is wrong with a value; `file` marks a file that could not be read.
struct Problem {
  std::string detail;
  bool file = false;
};
using Result = std::optional<Problem>;

Result Bad(std::string detail) { return Problem{std::move(detail)}; }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t p = s.find(separator); p != std::string_view::npos; p = s.find(separator, start)) {
    parts.push_back(s.substr(start, p - start));
    start = p + 1;
  }
  parts.push_back(s.substr(start));
  return parts;
}

std::optional<int64_t> ParseWhole(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

std::optional<float> ParseNumber(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  float value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size() || s.empty() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Each reader below sets `out` or says what is wrong, naming the part of
// the value by its place-holder (WIDTH, ANGLE, ...).
Result ReadInt(std::string_view part, std::string_view name, int64_t min, int64_t max, int32_t& out) {
  const std::optional<int64_t> v = ParseWhole(part);
  if (!v) return Bad(std::string(name) + " " + Quoted(part) + " is not a whole number");
  if (*v < min || *v > max) {
    return Bad(std::string(name) + " " + Quoted(part) + " is out of range " + std::to_string(min) + "..." +
               std::to_string(max));
  }
  out = static_cast<int32_t>(*v);
  return std::nullopt;
}

Result ReadFloat(std::string_view part, std::string_view name, float min, float max, float& out) {
  const std::optional<float> v = ParseNumber(part);
  if (!v) return Bad(std::string(name) + " " + Quoted(part) + " is not a number");
  if (*v < min || *v > max) {
    std::ostringstream range;
    range << min << "..." << max;
    return Bad(std::string(name) + " " + Quoted(part) + " is out of range " + range.str());
  }
  out = *v;
  return std::nullopt;
}

Result ReadColor(std::string_view part, uint32_t& out) {
  const std::optional<uint32_t> c = ParseColor(part);
  if (!c) return Bad("COLOR " + Quoted(part) + " is not a colour (" + std::string(kColorForms) + ")");
  out = *c;
  return std::nullopt;
}

// Text from the command line or a file: UTF-8, with each line feed that has
// no carriage return before it sent as CR LF, the request's own line break
// (a lone LF would leave the justified arrangements a single line).
Result ReadText(std::string_view value, std::u16string& out) {
  std::optional<std::u16string> text = Utf8ToUtf16(value);
  if (!text) return Bad("the text is not well-formed UTF-8");
  out.clear();
  for (size_t i = 0; i < text->size(); ++i) {
    if ((*text)[i] == u'\n' && (i == 0 || (*text)[i - 1] != u'\r')) out.push_back(u'\r');
    out.push_back((*text)[i]);
  }
  return std::nullopt;
}

Result ReadParts(std::string_view value, size_t minParts, size_t maxParts,
                 std::vector<std::string_view>& parts) {
  parts = Split(value, ':');
  if (parts.size() < minParts || parts.size() > maxParts) {
    return Bad(std::to_string(parts.size()) + " part" + (parts.size() == 1 ? "" : "s") + " separated by ':'");
  }
  return std::nullopt;
}

constexpr int32_t kIntMax = 2147483647;
constexpr int32_t kIntMin = -2147483647 - 1;
constexpr float kMaxBlurRadius = 255.0f;

// One option that sets request fields (or how the request runs).
struct ValueOption {
  const char* name;
  const char* form;     // the accepted form, e.g. COLOR:WIDTH
  const char* example;  // a value that works
  const char* group;
  const char* help;
  Result (*apply)(std::string_view value, RenderCommand& c);
  const char* bareValue = nullptr;  // the value when the option is given alone
};

const ValueOption kValueOptions[] = {
    {"--text", "TEXT", "\"Hello\"", "Text", "the text to render (UTF-8)",
     [](std::string_view v, RenderCommand& c) { return ReadText(v, c.request.text); }},
    {"--text-file", "FILE", "poem.txt", "Text",
     "read the text from FILE (UTF-8; - for standard input; one final line break is dropped)",
     [](std::string_view v, RenderCommand& c) -> Result {
       InputFailure failure;
       const std::optional<std::string> bytes = ReadInputFile(std::string(v), failure);
       if (!bytes) return Problem{"cannot open " + Quoted(v) + ": " + failure.message, failure.exitCode == kExitFile};
       return ReadText(TrimTextFile(*bytes), c.request.text);
     }},
    {"--prefix", "TEXT", "\"<\"", "Text", "text joined in front of the text",
     [](std::string_view v, RenderCommand& c) { return ReadText(v, c.request.prefix); }},
    {"--suffix", "TEXT", "\">\"", "Text", "text joined behind the text",
     [](std::string_view v, RenderCommand& c) { return ReadText(v, c.request.suffix); }},

    {"--font", "FAMILY|FILE", "\"DejaVu Sans\"", "Font",
     "font family (see `calligo fonts`; one that is not installed renders as 黑体), or a font file "
     "(a path with a '/' or a .ttf/.otf/.ttc name): the file joins CALLIGO_FONT_FILES and its family is used",
     [](std::string_view v, RenderCommand& c) -> Result {
       if (v.empty()) return Bad("the family name is empty");
       if (LooksLikeFontFile(v)) {
         std::string why;
         bool missing = false;
         const std::optional<FontFile> font = ReadFontFile(std::string(v), why, missing);
         if (!font) return Problem{"cannot use it as a font: " + why, missing};
         c.fontFile = font->path;
         return ReadText(font->family, c.request.fontInfo.faceName);
       }
       return ReadText(v, c.request.fontInfo.faceName);
     }},
    {"--size", "PX", "100", "Font", "em size in pixels (default 100)",
     [](std::string_view v, RenderCommand& c) { return ReadInt(v, "PX", 1, 65536, c.request.fontInfo.size); }},

    {"--face", "COLOR|none", "white", "Layers",
     "fill of the letters (default black); none leaves them unfilled",
     [](std::string_view v, RenderCommand& c) -> Result {
       auto& p = c.request.styleInfo.face.paint;
       if (v == "none") return p.enabled = 0, std::nullopt;
       p.enabled = 1;
       return ReadColor(v, p.color);
     }},
    {"--stroke", "COLOR:WIDTH|none", "black:20", "Layers", "pen around the letters; WIDTH in 1/300 of the font size",
     [](std::string_view v, RenderCommand& c) -> Result {
       auto& p = c.request.styleInfo.stroke.paint;
       if (v == "none") return p.enabled = 0, std::nullopt;
       std::vector<std::string_view> parts;
       if (Result r = ReadParts(v, 2, 2, parts)) return r;
       if (Result r = ReadColor(parts[0], p.color)) return r;
       if (Result r = ReadInt(parts[1], "WIDTH", 0, kIntMax, p.width)) return r;
       p.enabled = 1;
       return std::nullopt;
     }},
    {"--outer-stroke", "COLOR:WIDTH:FACTOR|none", "gold:60:2", "Layers",
     "wide pen behind the stroke, drawn FACTOR times smaller and stretched back (softer for larger "
     "FACTOR); WIDTH in 1/300 of the font size",
     [](std::string_view v, RenderCommand& c) -> Result {
       auto& layer = c.request.styleInfo.outerStroke;
       if (v == "none") return layer.paint.enabled = 0, std::nullopt;
       std::vector<std::string_view> parts;
       if (Result r = ReadParts(v, 3, 3, parts)) return r;
       if (Result r = ReadColor(parts[0], layer.paint.color)) return r;
       if (Result r = ReadInt(parts[1], "WIDTH", 0, kIntMax, layer.paint.width)) return r;
       if (Result r = ReadFloat(parts[2], "FACTOR", 0.25f, 64.0f, layer.blur.radius)) return r;
       layer.blur.paramRadius = layer.blur.radius;
       layer.paint.enabled = 1;
       return std::nullopt;
     }},
    {"--shadow", "COLOR:DISTANCE:ANGLE[:BLUR]|none", "#00000080:20:45:5", "Layers",
     "shadow DISTANCE (1/300 of the font size) away at ANGLE degrees (0 right, 90 down), blurred "
     "with radius BLUR pixels (0...255, default 1)",
     [](std::string_view v, RenderCommand& c) -> Result {
       auto& layer = c.request.styleInfo.shadow;
       if (v == "none") return layer.paint.enabled = 0, std::nullopt;
       std::vector<std::string_view> parts;
       if (Result r = ReadParts(v, 3, 4, parts)) return r;
       if (Result r = ReadColor(parts[0], layer.paint.color)) return r;
       if (Result r = ReadInt(parts[1], "DISTANCE", kIntMin, kIntMax, layer.paint.width)) return r;
       if (Result r = ReadInt(parts[2], "ANGLE", kIntMin, kIntMax, layer.angle)) return r;
       if (parts.size() == 4) {
         if (Result r = ReadFloat(parts[3], "BLUR", 0.0f, kMaxBlurRadius, layer.blur.radius)) return r;
         layer.blur.paramRadius = layer.blur.radius;
       }
       layer.paint.enabled = 1;
       return std::nullopt;
     }},
    {"--background", "COLOR|none", "#FFFFF0", "Layers", "fill the whole picture (default: transparent)",
     [](std::string_view v, RenderCommand& c) -> Result {
       auto& p = c.request.styleInfo.background.paint;
       if (v == "none") return p.enabled = 0, std::nullopt;
       p.enabled = 1;
       return ReadColor(v, p.color);
     }},
    {"--blur", "RADIUS", "2", "Layers", "blur the finished picture, radius in pixels (0...255)",
     [](std::string_view v, RenderCommand& c) -> Result {
       auto& b = c.request.layoutInfo.finalBlur;
       if (Result r = ReadFloat(v, "RADIUS", 0.0f, kMaxBlurRadius, b.radius)) return r;
       b.paramRadius = b.radius;
       return std::nullopt;
     }},

    {"--chars-per-line", "N", "4", "Layout", "break a line after every N characters (0: no wrapping)",
     [](std::string_view v, RenderCommand& c) {
       return ReadInt(v, "N", 0, kIntMax, c.request.layoutInfo.charsPerLine);
     }},
    {"--wrap-at", "words|cells", "words", "Layout",
     "where --chars-per-line and --fit wrap break lines without --whole-text: words keeps words whole "
     "(line-break opportunities; a word longer than a line is broken), cells breaks after the last "
     "character that fits (the default)",
     [](std::string_view v, RenderCommand& c) -> Result {
       if (v == "words") return c.request.extensions.wrapAt = records::kWrapAtOpportunities, std::nullopt;
       if (v == "cells") return c.request.extensions.wrapAt = records::kWrapAtCells, std::nullopt;
       return Bad(Quoted(v) + " is neither words nor cells");
     }},
    {"--align", "near|center|far|justify|distribute", "center", "Layout",
     "alignment of the lines (justify and distribute fill the longest line, or the box of --fit wrap)",
     [](std::string_view v, RenderCommand& c) -> Result {
       static constexpr std::string_view kNames[] = {"near", "center", "far", "justify", "distribute"};
       for (int32_t i = 0; i < 5; ++i) {
         if (v == kNames[i]) return c.request.layoutInfo.alignment = i, std::nullopt;
       }
       return Bad(Quoted(v) + " is not an alignment");
     }},
    {"--char-spacing", "PX", "10", "Layout", "extra pixels between neighbouring characters",
     [](std::string_view v, RenderCommand& c) {
       return ReadInt(v, "PX", kIntMin, kIntMax, c.request.layoutInfo.charSpacing);
     }},
    {"--line-spacing", "PX", "10", "Layout", "extra pixels between lines",
     [](std::string_view v, RenderCommand& c) {
       return ReadInt(v, "PX", kIntMin, kIntMax, c.request.layoutInfo.lineSpacing);
     }},
    {"--fit", "scale:WxH|wrap:WxH|canvas", "scale:400x100", "Layout",
     "scale the text down into a box of W x H pixels, or re-wrap it into the box; alone (or canvas), with "
     "--canvas: make the font size smaller until the picture fits the canvas",
     [](std::string_view v, RenderCommand& c) -> Result {
       if (v == "canvas") return c.fitCanvas = true, std::nullopt;
       std::vector<std::string_view> parts;
       if (Result r = ReadParts(v, 2, 2, parts)) return r;
       auto& l = c.request.layoutInfo;
       if (parts[0] == "scale") {
         l.fitMode = 1;
       } else if (parts[0] == "wrap") {
         l.fitMode = 2;
       } else {
         return Bad("mode " + Quoted(parts[0]) + " is neither scale nor wrap");
       }
       const std::vector<std::string_view> size = Split(parts[1], 'x');
       if (size.size() != 2) return Bad("size " + Quoted(parts[1]) + " is not WxH");
       float w = 0, h = 0;
       if (Result r = ReadFloat(size[0], "W", 1.0f, 1e7f, w)) return r;
       if (Result r = ReadFloat(size[1], "H", 1.0f, 1e7f, h)) return r;
       l.boxWidth = BoxFromPixels(w);
       l.boxHeight = BoxFromPixels(h);
       return std::nullopt;
     },
     "canvas"},
    {"--limit-scale", "X,Y", "1.5,1.5", "Layout", "with --fit scale: the largest scale in each direction",
     [](std::string_view v, RenderCommand& c) -> Result {
       const std::vector<std::string_view> parts = Split(v, ',');
       if (parts.size() != 2) return Bad("not two numbers separated by ','");
       auto& l = c.request.layoutInfo;
       if (Result r = ReadFloat(parts[0], "X", 0.0f, 1e6f, l.maxScaleX)) return r;
       if (Result r = ReadFloat(parts[1], "Y", 0.0f, 1e6f, l.maxScaleY)) return r;
       l.limitScale = 1;
       return std::nullopt;
     }},
    {"--margin", "PX", "25", "Layout", "pixels added to width and height, half on each side (default 25)",
     [](std::string_view v, RenderCommand& c) {
       return ReadFloat(v, "PX", -1e6f, 1e6f, c.request.layoutInfo.margin);
     }},
    {"--lang", "TAG", "ja", "Text",
     "the text's language as a BCP 47 tag (ja, zh-Hant, ko, ar): a font that holds several forms of a "
     "character draws this language's",
     [](std::string_view v, RenderCommand& c) -> Result {
       const bool tag = !v.empty() && v.size() <= 35 && std::isalpha(static_cast<unsigned char>(v[0])) &&
                        std::all_of(v.begin(), v.end(), [](char ch) {
                          return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-';
                        });
       if (!tag) return Bad(Quoted(v) + " is not a language tag (letters, digits and '-', up to 35)");
       c.request.extensions.language = std::string(v);
       return std::nullopt;
     }},
    {"--features", "LIST", "ss01,-liga", "Font",
     "OpenType features for --whole-text, comma-separated: a tag turns a feature on, -tag off, tag=N "
     "picks an alternate (kerning, ligatures and contextual forms are on by default)",
     [](std::string_view v, RenderCommand& c) -> Result {
       const bool list = !v.empty() && v.size() <= 1024 &&
                         std::all_of(v.begin(), v.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; });
       if (!list) return Bad(Quoted(v) + " is not a feature list (printable ASCII, up to 1024 bytes)");
       c.request.extensions.features = std::string(v);
       return std::nullopt;
     }},

    {"--canvas", "WxH", "1280x720", "Canvas",
     "place the picture on a canvas of W x H pixels, transparent or the --background colour; refused when "
     "the picture is larger, unless --fit is given",
     [](std::string_view v, RenderCommand& c) -> Result {
       const std::vector<std::string_view> size = Split(v, 'x');
       if (size.size() != 2) return Bad("not WxH");
       if (Result r = ReadInt(size[0], "W", 1, 65536, c.canvasWidth)) return r;
       if (Result r = ReadInt(size[1], "H", 1, 65536, c.canvasHeight)) return r;
       if (int64_t{c.canvasWidth} * c.canvasHeight > kMaxPicturePixels) {
         return Bad("more than " + std::to_string(kMaxPicturePixels) + " pixels");
       }
       return std::nullopt;
     }},
    {"--gravity", "POSITION", "south", "Canvas",
     "where the picture sits on the canvas: northwest, north, northeast, west, center (default), east, "
     "southwest, south, southeast",
     [](std::string_view v, RenderCommand& c) -> Result {
       const std::optional<Gravity> g = ParseGravity(v);
       if (!g) return Bad(Quoted(v) + " is not a position (" + std::string(kGravityNames) + ")");
       c.gravity = *g;
       return std::nullopt;
     }},

    {"--quality", "Q", "90", "Output", "write the WebP lossy at quality Q (0...100); without it WebP is lossless",
     [](std::string_view v, RenderCommand& c) { return ReadInt(v, "Q", 0, 100, c.quality); }},
    {"--png-level", "N", "1", "Output",
     "PNG compression from 0 (none) to 12 (smallest, slowest); default 6 for a file, 1 (fastest) for -o -",
     [](std::string_view v, RenderCommand& c) { return ReadInt(v, "N", 0, 12, c.pngLevel); }},

    {"--timeout", "SECONDS", "30", "Running", "how long to wait for the host (default 30)",
     [](std::string_view v, RenderCommand& c) -> Result {
       float seconds = 0;
       if (Result r = ReadFloat(v, "SECONDS", 0.001f, 86400.0f, seconds)) return r;
       c.timeout = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0f));
       return std::nullopt;
     }},
    {"--max-pixels", "N", "67108864", "Running",
     "size the reply block for pictures of up to N pixels (default 67108864)",
     [](std::string_view v, RenderCommand& c) -> Result {
       const std::optional<int64_t> n = ParseWhole(v);
       if (!n) return Bad("N " + Quoted(v) + " is not a whole number");
       if (*n < 1 || *n > kMaxPicturePixels) {
         return Bad("N " + Quoted(v) + " is out of range 1..." + std::to_string(kMaxPicturePixels));
       }
       c.maxPixels = *n;
       return std::nullopt;
     }},
};

// A switch: given alone it turns on; --name=false turns it off again (to
// override a request file).
struct FlagOption {
  const char* name;
  const char* group;
  const char* help;
  void (*apply)(bool on, client::Request& r);
};

const FlagOption kFlagOptions[] = {
    {"--bold", "Font", "bold face (synthesized when the family has none)",
     [](bool on, client::Request& r) { r.fontInfo.bold = on; }},
    {"--italic", "Font", "italic face (synthesized when the family has none)",
     [](bool on, client::Request& r) { r.fontInfo.italic = on; }},
    {"--narrow", "Text", "send the strings as 8-bit characters in CALLIGO_CODEPAGE (default CP936)",
     [](bool on, client::Request& r) {
       r.charWidth = on ? client::CharWidth::Narrow : client::CharWidth::Wide;
     }},
    {"--hollow", "Layers", "leave the letters unfilled (stroke, outer stroke and shadow stay)",
     [](bool on, client::Request& r) { r.styleInfo.face.hollow = on; }},
    {"--vertical", "Layout", "vertical columns, top to bottom; the first column on the left unless --rtl",
     [](bool on, client::Request& r) { r.layoutInfo.vertical = on; }},
    {"--rtl", "Layout", "right to left: reverse the characters of each line; vertical text: the first column on the right",
     [](bool on, client::Request& r) { r.layoutInfo.leftToRight = !on; }},
    {"--whole-text", "Layout", "draw the text as one run (shaped as a whole) instead of character by character",
     [](bool on, client::Request& r) { r.layoutInfo.wholeText = on; }},
};

struct StretchMode {
  std::string_view name;
  int32_t mode;
};
constexpr StretchMode kStretchModes[] = {{"auto", 3}, {"width", 1}, {"height", 2}, {"none", 0}};

const char* const kRenderFooter =
    "The text is the first word that is not an option (calligo render '你好' -o a.png), or --text.\n"
    "Units: stroke widths and the shadow distance are in 1/300 of the font size\n"
    "(--stroke black:30 with --size 100 is a 10-pixel pen); other lengths are pixels.\n"
    "Colours as CSS writes them: #RGB, #RGBA, #RRGGBB, #RRGGBBAA (alpha last), rgb(255,0,0),\n"
    "rgba(255,0,0,0.5), rgb(255 0 0 / 50%), hsl(120,100%,25%), hsla(...), a CSS colour name\n"
    "(red, rebeccapurple, ...) or transparent; 0xAARRGGBB is the one alpha-first form.\n"
    "none switches a layer off. Angles are whole degrees, 0 pointing right, 90 down.\n"
    "Line breaks in the text, --text-file, --prefix and --suffix are sent as CR LF.\n"
    "Options on the command line override the same fields of --request FILE.json, and the file\n"
    "the defaults (black letters, no background, margin 25), as for batch lines and the library.\n"
    "-o FILE.png or FILE.webp (the name tells the format; --format for a name without one);\n"
    "-o - writes PNG to standard output. Messages always go to standard error.\n"
    "\n"
    "Examples:\n"
    "  calligo render '你好' --background white -o hello.png\n"
    "  calligo render '你好，世界！Hello' --face red --stroke black:20 \\\n"
    "      --shadow 'rgba(0,0,0,0.5):20:45:5' -o hello.webp\n"
    "  calligo render 'Title' --size 160 --canvas 1280x720 --gravity south --background navy \\\n"
    "      --face white --fit -o card.png\n"
    "\n";

// Options whose value may be left out. A word after one of them that is not
// one of its values is not taken as its value: `--fit 'Title'` is a bare
// --fit followed by the text.
struct OptionalValue {
  std::string_view option;
  std::string_view bare;                  // the value when left out
  std::vector<std::string_view> marks;     // a word holding one of these is a value
};

std::vector<std::string> SeparateOptionalValues(const std::vector<std::string>& args) {
  static const OptionalValue kOptional[] = {
      {"--fit", "canvas", {":", "canvas"}},
      {"--stretch", "auto", {"auto", "width", "height", "none"}},
  };
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") {
      out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    const OptionalValue* optional = nullptr;
    for (const OptionalValue& o : kOptional) {
      if (args[i] == o.option) optional = &o;
    }
    if (optional == nullptr) {
      out.push_back(args[i]);
      continue;
    }
    const bool valueFollows =
        i + 1 < args.size() && std::any_of(optional->marks.begin(), optional->marks.end(), [&](std::string_view m) {
          return args[i + 1].find(m) != std::string::npos;
        });
    if (valueFollows || i + 1 == args.size() || args[i + 1].starts_with('-')) {
      out.push_back(args[i]);
    } else {
      out.push_back(std::string(optional->option) + "=" + std::string(optional->bare));
    }
  }
  return out;
}

ParsedRender Refuse(ParsedRender parsed, int exitCode, std::string message) {
  parsed.exitCode = exitCode;
  parsed.message = std::move(message);
  return parsed;
}

}  // namespace

std::string_view TrimTextFile(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (bytes.ends_with("\r\n")) {
    bytes.remove_suffix(2);
  } else if (bytes.ends_with('\n') || bytes.ends_with('\r')) {
    bytes.remove_suffix(1);
  }
  return bytes;
}

ParsedRender ParseRenderArguments(const std::vector<std::string>& args) {
  ParsedRender parsed;
  RenderCommand& command = parsed.command;

  CLI::App app("Render text to a PNG or WebP picture through calligo-host.", "calligo render");
  app.get_formatter()->column_width(40);
  app.footer(std::string(kRenderFooter) + kExitCodesHelp);
  app.set_version_flag("--version", std::string(kVersionText));
  // An option given twice: the later one wins, so a value can be overridden.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  std::string positionalText;
  CLI::Option* positionalOption =
      app.add_option("TEXT", positionalText, "the text to render (UTF-8), as --text TEXT")
          ->type_name("")
          ->group("Text");
  std::vector<std::string> values(std::size(kValueOptions));
  std::vector<CLI::Option*> valueOptions;
  std::string requestFile;
  app.add_option("--request", requestFile, "start from a request in JSON (see `calligo decode`)")
      ->type_name("FILE.json")
      ->group("Text");
  for (size_t i = 0; i < std::size(kValueOptions); ++i) {
    const ValueOption& o = kValueOptions[i];
    CLI::Option* option = app.add_option(o.name, values[i], o.help)->type_name(o.form)->group(o.group);
    if (o.bareValue != nullptr) option->expected(0, 1);
    valueOptions.push_back(option);
  }
  std::unique_ptr<bool[]> flags(new bool[std::size(kFlagOptions)]());
  std::vector<CLI::Option*> flagOptions;
  for (size_t i = 0; i < std::size(kFlagOptions); ++i) {
    const FlagOption& f = kFlagOptions[i];
    flagOptions.push_back(app.add_flag(f.name, flags[i], f.help)->group(f.group));
  }
  std::string stretch;
  CLI::Option* stretchOption =
      app.add_option("--stretch", stretch,
                     "with --fit wrap: stretch the text to the box; auto (the default) stretches "
                     "horizontal text to the box height and vertical text to its width")
          ->expected(0, 1)
          ->type_name("[auto|width|height|none]")
          ->group("Layout");

  std::string format;
  app.add_option("-o,--output", command.output,
                 "write the picture: FILE.png, FILE.webp, or - for PNG on standard output")
      ->type_name("FILE")
      ->group("Output");
  app.add_option("--format", format, "png or webp, for an -o name without extension (or -o -)")
      ->type_name("png|webp")
      ->group("Output");
  app.add_option("--raw", command.rawPath, "write the reply as the host wrote it (status, size, pixels)")
      ->type_name("FILE")
      ->group("Output");
  app.add_option("--dump-request", command.dumpPath, "write the request stream the host reads")
      ->type_name("FILE")
      ->group("Output");
  app.add_option("--host", command.hostPath, "the host program (default: calligo-host next to calligo)")
      ->type_name("PATH")
      ->group("Running");
  app.add_flag("--in-process", command.inProcess, "render inside calligo, without starting the host")
      ->group("Running");

  if (const std::optional<ParseOutcome> done =
          ParseSubcommand(app, "calligo render", SeparateOptionalValues(args))) {
    return Refuse(std::move(parsed), done->exitCode, done->message);
  }

  if (!requestFile.empty()) {
    InputFailure failure;
    const std::optional<std::string> json = ReadInputFile(requestFile, failure);
    if (!json) {
      return Refuse(std::move(parsed), failure.exitCode,
                    "calligo render: --request: cannot read " + Quoted(requestFile) + ": " + failure.message);
    }
    try {
      ApplyRequestFile(*json, command.request, &command.notes);
    } catch (const RequestFormatError& e) {
      return Refuse(std::move(parsed), kExitUsage, "calligo render: --request " + requestFile + ": " + e.what());
    }
    command.requestFile = requestFile;
  }

  if (positionalOption->count() > 0) {
    for (const char* name : {"--text", "--text-file"}) {
      for (size_t i = 0; i < std::size(kValueOptions); ++i) {
        if (kValueOptions[i].name == std::string_view(name) && valueOptions[i]->count() > 0) {
          return Refuse(std::move(parsed), kExitUsage,
                        "calligo render: the text is given twice: as " + Quoted(positionalText) + " and with " +
                            name + "; give one of them");
        }
      }
    }
    if (Result problem = ReadText(positionalText, command.request.text)) {
      return Refuse(std::move(parsed), kExitUsage, "calligo render: TEXT: " + problem->detail);
    }
  }
  for (size_t i = 0; i < std::size(kValueOptions); ++i) {
    if (valueOptions[i]->count() == 0) continue;
    const ValueOption& o = kValueOptions[i];
    if (values[i].empty() && o.bareValue != nullptr) values[i] = o.bareValue;
    if (Result problem = o.apply(values[i], command)) {
      return Refuse(std::move(parsed), problem->file ? kExitFile : kExitUsage,
                    std::string("calligo render: ") + o.name + " " + Quoted(values[i]) + ": " + problem->detail +
                        "\n  expected " + o.name + " " + o.form + ", e.g. " + o.name + " " + o.example);
    }
  }
  for (size_t i = 0; i < std::size(kFlagOptions); ++i) {
    if (flagOptions[i]->count() > 0) kFlagOptions[i].apply(flags[i], command.request);
  }
  if (stretchOption->count() > 0) {
    if (stretch.empty()) stretch = "auto";
    bool known = false;
    for (const StretchMode& m : kStretchModes) {
      if (stretch == m.name) command.request.layoutInfo.stretchMode = m.mode, known = true;
    }
    if (!known) {
      return Refuse(std::move(parsed), kExitUsage,
                    "calligo render: --stretch " + Quoted(stretch) +
                        ": not a direction\n  expected --stretch or --stretch=auto|width|height|none");
    }
  }

  // Options that only mean something together.
  const bool canvas = command.canvasWidth > 0;
  if (!canvas && command.fitCanvas) {
    return Refuse(std::move(parsed), kExitUsage,
                  "calligo render: --fit without a box fits the picture into the canvas: give --canvas WxH too "
                  "(or --fit scale:WxH, --fit wrap:WxH)");
  }
  if (!canvas && app.get_option("--gravity")->count() > 0) {
    return Refuse(std::move(parsed), kExitUsage,
                  "calligo render: --gravity places the picture on a canvas: give --canvas WxH too");
  }
  if (!command.output.empty()) {
    const FormatChoice choice = ChooseFormat(command.output, format);
    if (!choice.format) return Refuse(std::move(parsed), kExitUsage, "calligo render: -o: " + choice.problem);
    command.format = *choice.format;
  } else if (!format.empty()) {
    return Refuse(std::move(parsed), kExitUsage, "calligo render: --format applies to the picture of -o FILE");
  }
  if (command.pngLevel >= 0 && (command.output.empty() || command.format != ImageFormat::Png)) {
    return Refuse(std::move(parsed), kExitUsage, "calligo render: --png-level applies to PNG (-o FILE.png, -o -)");
  }
  if (command.quality >= 0 && (command.output.empty() || command.format != ImageFormat::Webp)) {
    return Refuse(std::move(parsed), kExitUsage,
                  "calligo render: --quality applies to WebP (-o FILE.webp); PNG is always lossless");
  }
  return parsed;
}

}  // namespace calligo::cli
