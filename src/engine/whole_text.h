#pragma once
// Whole-text mode's measuring: the canvas holds the shaped, spaced, wrapped
// text plus the italic allowance and the margin, as character mode adds
// them. The same settings lay the text out for drawing, so what is drawn is
// what was measured.

#include <optional>
#include <string_view>
#include <vector>

#include "engine/canvas.h"
#include "platform/font.h"
#include "platform/whole_text.h"
#include "request/font_info.h"
#include "request/layout_info.h"

namespace calligo {

class CLumTextBase;

// How the layout sets the request's whole text: alignment, character and
// line spacing, a line cap of charsPerLine clusters, and in fit mode 2 the
// box length as the width lines wrap at (and, for justify and distribute, the
// frame they stretch to); the language and features of the extensions.
platform::WholeTextSettings WholeTextSettingsFor(const LayoutInfo& layout,
                                                 const records::RequestExtensions& extensions);

// The requested family, or the default family when it is not installed.
platform::FontFamily WholeTextFamily(const FontInfo& font);
int32_t WholeTextStyle(const FontInfo& font);

// Measures `text` as whole text, fits it (fit mode 1 scales the measured
// size into the box, fit mode 2 wraps it at the box and may stretch across
// the lines) in the engine's working layout. Nothing when the text
// cannot be laid out or the canvas does not fit 32 bits. `missing` gets the
// characters no face could draw.
std::optional<CanvasSize> MeasureWholeTextCanvas(CLumTextBase& engine, std::u16string_view text,
                                                 std::vector<char32_t>& missing);

}  // namespace calligo
