#pragma once
// Whole text set as a typographer sets it: paragraphs split into bidi runs,
// script runs and font runs, each shaped with its direction, script, language
// and the font's own features (kerning, ligatures, contextual forms, mark
// positioning), lines broken at line-break opportunities, placed in visual
// order. Measuring and drawing use one layout, so the measured size is the
// size of what is drawn.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "path.h"
#include "status.h"

namespace calligo::platform {

class FontFamily;

// Line alignment within the frame. Near and far follow the paragraph's
// direction: near is the left edge of a left-to-right paragraph and the right
// edge of a right-to-left one.
enum class WholeTextAlign : int32_t {
  Near = 0,
  Center = 1,
  Far = 2,
  Justify = 3,     // wrapped lines stretched to the frame, paragraph ends set near
  Distribute = 4,  // every line stretched to the frame
};

struct WholeTextSettings {
  WholeTextAlign align = WholeTextAlign::Near;
  float charSpacing = 0;    // pixels between grapheme clusters (not inside one)
  float lineSpacing = 0;    // pixels added between lines
  float wrapWidth = 0;      // lines longer than this wrap; 0 or less: no limit
  int32_t charsPerLine = 0; // most clusters on a line; 0 or less: no limit
  float frameWidth = 0;     // lines are aligned within at least this width
  std::string language;     // BCP 47 tag handed to shaping; empty: none
  std::string features;     // OpenType features, "ss01,-liga,tnum"; empty: the font's defaults
};

// A character that neither the family nor any fallback face can draw.
struct MissingCharacter {
  char32_t codePoint = 0;
};

struct WholeTextMetrics {
  SizeF size;                // frame width (the longest line, or frameWidth) × height of the lines
  int32_t lines = 0;
  std::vector<MissingCharacter> missing;  // each code point once, in text order
};

// The size the text takes; nullopt when it cannot be laid out (no face for
// the family, em size not finite, not positive or above 65536 pixels).
// Line breaks are LF, CR LF and a lone CR; one at the very end opens no line.
std::optional<WholeTextMetrics> MeasureWholeText(std::u16string_view text,
                                                 const FontFamily& family, int32_t style,
                                                 float emSize, const WholeTextSettings& settings);

// Appends the outlines of the laid-out text to `path`, the first line's top
// at `origin.y` and its frame starting at `origin.x`.
Status AddWholeText(Path& path, std::u16string_view text, const FontFamily& family,
                    int32_t style, float emSize, PointF origin,
                    const WholeTextSettings& settings);

}  // namespace calligo::platform
