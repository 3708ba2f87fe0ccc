#pragma once
// The library for programs written in C++ that link it (the calligo command
// among them): a request rendered in this process, straight from its
// records, and the fonts a request can name. The C API (calligo.h) is the
// same library for everyone else. The JSON form of a request is in
// request_json.h, colours in color.h, UTF-8 in text_codec.h.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "client/reply.h"
#include "client/request.h"

namespace calligo {

// The largest picture any road paints, in pixels (2^28).
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 28;

// Something a render noticed and drew anyway, for the caller to pass on:
// the picture is made, but it is not all the request asked for.
struct RenderWarning {
  // A fixed word for programs: "missing-glyph" (a character no installed
  // font can draw; the picture shows the font's missing-glyph mark, or
  // nothing, in its place).
  std::string kind;
  // One line for a person, UTF-8, without a line break: what and why, e.g.
  // `no font has U+1F44D "👍" (tried "DejaVu Sans" and its fallback fonts)...`.
  std::string message;
  bool operator==(const RenderWarning&) const = default;
};
using RenderWarnings = std::vector<RenderWarning>;

inline constexpr std::string_view kWarningMissingGlyph = "missing-glyph";

// Renders `request` in this process: the picture the host would reply,
// straight 0xAARRGGBB rows top down, without the reply's end marker. nullopt
// when it gives no picture: no area, more than `maxPixels` pixels, or memory
// ran out for part of it. The renderer's font state is one per process, so
// calls from several threads take turns. The first call reads the font
// settings (CALLIGO_FONT_DIRS, CALLIGO_FONT_SUBSTITUTES) and finds the fonts.
//
// The work is bounded by CALLIGO_TIME_LIMIT (seconds, default 60, read at
// every call), counted from the call, waiting for another thread's render
// included: past it the render stops and RenderTimedOut is thrown.
//
// `warnings`, when given, is replaced by what the render noticed (empty when
// nothing), picture or not; everything the library works out for a render
// adds its warnings there, one RenderWarning each, in the order found.
std::optional<client::Image> RenderInProcess(const client::Request& request,
                                             int64_t maxPixels = kMaxPicturePixels,
                                             RenderWarnings* warnings = nullptr);

// The warnings a render of `request` would give about its characters (the
// missing-glyph ones), found without rendering: the text, prefix and suffix
// against the fonts this process finds, as the host finds them. For renders
// through calligo-host, whose reply has no room for warnings. Loads the fonts
// on its first call, as a render does; takes turns with renders.
RenderWarnings CheckRequestCharacters(const client::Request& request);

// The time limit CALLIGO_TIME_LIMIT sets now, in seconds, read as the host
// reads it (60 when unset or not a positive number).
double RenderTimeLimitSeconds();

// Thrown by RenderInProcess when the time limit passed; what() says so.
class RenderTimedOut : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- fonts, as a request sees them (the same look-up the renderer makes)

// Every installed family name, sorted, each once.
std::vector<std::u16string> InstalledFamilies();

// A name a request may give that stands for another family: the families
// tried in order and the first one installed (empty when none is).
struct FamilySubstitute {
  std::u16string name;
  std::vector<std::u16string> candidates;
  std::u16string resolved;
};
std::vector<FamilySubstitute> FamilySubstitutes();

// The family a request naming `name` is drawn in: `name` itself or what it
// stands for; empty when neither is installed (the request then falls back to
// DefaultFamily).
std::u16string ResolveFamily(std::u16string_view name);

// The family every request falls back to (what the default name resolves
// to); empty when it is not installed either and nothing is drawn.
std::u16string DefaultFamily();

}  // namespace calligo
