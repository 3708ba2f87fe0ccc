#pragma once
// The library's one call into the renderer's road. Everything the library
// renders in this process goes through PaintRecords, so a change to how the
// road is driven changes this one function.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "calligo/library.h"
#include "client/reply.h"
#include "request/request_records.h"

namespace calligo {

// Runs the whole road on `records` and paints the canvas as straight ARGB.
// nullopt when there is no canvas (no area, more than `maxPixels`) or memory
// ran out for part of the picture. The caller holds the renderer's lock.
// `warnings` (when given) gets what the road noticed, as RenderWarnings.
std::optional<client::Image> PaintRecords(const RequestRecords& records, int64_t maxPixels,
                                          RenderWarnings* warnings = nullptr);

// One missing-glyph warning per character in `missing`, naming the family
// that was tried.
void AddMissingGlyphWarnings(const std::vector<char32_t>& missing, std::u16string_view family,
                             RenderWarnings& warnings);

}  // namespace calligo
