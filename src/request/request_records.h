#pragma once
// Everything one request stream carries, in stream order: text, FontInfo,
// StyleInfo, LayoutInfo, prefix, suffix, and the trailer behind the suffix
// (calligo/request_trailer.h); other bytes behind the suffix are ignored.

#include <string>

#include "request/font_info.h"
#include "request/layout_info.h"
#include "request/request_reader.h"
#include "request/style_info.h"

namespace calligo {

// The plain records with the host's layout and style; members in stream
// order, so they are released in reverse: suffix and prefix, the layout (and
// its blur effect), the style, the font, the text.
using RequestRecords = records::BasicRequestRecords<StyleInfo, LayoutInfo>;

// Reads the whole request. False when the stream ends early; the records are
// then not to be used. A missing or faulty trailer leaves the extensions at
// their initial values and never fails the request.
bool ReadRequest(RequestReader& reader, RequestRecords& records);

// Sets each blur's effect from its radius, as reading does: for records whose
// values were set directly rather than read from a stream.
void SyncBlurEffects(RequestRecords& records);

}  // namespace calligo
