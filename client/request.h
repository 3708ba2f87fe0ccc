#pragma once
// A render request as plain values: the request records the host reads
// (calligo/records.h, with their initial values) and the character width its
// strings travel in. Nothing here depends on the host's own types.

#include "calligo/records.h"

namespace calligo::client {

// How strings travel: 16-bit UTF-16 characters, or 8-bit characters in the
// code page named by CALLIGO_CODEPAGE (default CP936).
enum class CharWidth { Wide, Narrow };

using records::BackgroundLayer;
using records::BlurInfo;
using records::ColorStop;
using records::FaceLayer;
using records::FontInfo;
using records::LayoutInfo;
using records::OuterStrokeLayer;
using records::PaintInfo;
using records::ShadowLayer;
using records::StrokeLayer;
using records::StyleInfo;

struct Request : records::RequestRecords {
  // Applies to every string of the request.
  CharWidth charWidth = CharWidth::Wide;
};

}  // namespace calligo::client
