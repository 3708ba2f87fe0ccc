#pragma once
// The whole road of one request, written once for every caller (the host,
// the library, tests and benchmarks):
//
//   SetAffixes(prefix, suffix) -> SetRequest(text, records) -> PrepareRequestText
//   -> MeasureCanvas (FitToBox)      : the engine, giving a MeasuredText
//   -> Render -> ComposeLayers       : render/, giving a Picture
//   -> Picture::Write                : the pixels, once, where the caller wants them
//
// The records are only read: what the request works out on the way (the
// family used, the fit scales) travels in the measured value.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/lum_text_base.h"
#include "render/picture.h"
#include "render/pixel_form.h"
#include "request/font_info.h"
#include "request/layout_info.h"
#include "request/request_records.h"
#include "request/style_info.h"

namespace calligo {

struct RoadRecords {
  const std::u16string& text;
  const std::u16string& prefix;
  const std::u16string& suffix;
  const FontInfo& font;
  const StyleInfo& style;
  const LayoutInfo& layout;
  const records::RequestExtensions* extensions = nullptr;  // none: the initial values
};

// The road's view of records read from a request stream.
RoadRecords RoadOf(const RequestRecords& records);

// The engine's steps: the measured request. Its canvas is {0, 0} when the
// request cannot be measured.
MeasuredText MeasureRequest(const RoadRecords& records);

// What the road noticed while it ran and drew anyway, for the caller to
// report: the characters that no face of `family` nor any fallback face can
// draw (MeasuredText::missing), each once, in text order.
struct RoadWarnings {
  std::vector<char32_t> missing;
  std::u16string family;  // the installed family they were looked for in
};

// The warnings of a measured request.
RoadWarnings WarningsOf(const MeasuredText& measured);

// The road: measures the request and, once the canvas has area, holds at
// most `maxPixels` pixels (and no more than a bitmap may) and
// `accept(width, height)` agrees, renders its picture and hands it to
// `paint`, whose answer it returns; false without a call otherwise.
using AcceptCanvas = std::function<bool(int32_t width, int32_t height)>;
using PaintPicture = std::function<bool(const render::Picture& picture)>;
// `warnings`, when given, gets what the measuring noticed, whether or not
// a picture follows.
bool RunRequestRoad(const RoadRecords& records, int64_t maxPixels, const AcceptCanvas& accept,
                    const PaintPicture& paint, RoadWarnings* warnings = nullptr);

// Where a width x height picture goes: rows `strideBytes` apart (at least 4
// x width bytes; any alignment), in `form`. Null pixels stop the road.
struct PixelTarget {
  uint8_t* pixels = nullptr;
  size_t strideBytes = 0;
  PixelForm form = PixelForm::kStraight;
};
using PlacePixels = std::function<PixelTarget(int32_t width, int32_t height)>;

// The road into memory the caller gives: `place(width, height)` is asked
// once the canvas is known (as for RunRequestRoad), and every pixel of the
// target is written once. True when the picture was painted in full; false
// when there is no canvas, `place` gave no pixels, or memory ran out for
// part of the picture, and then nothing at all is written. Starts the
// platform first (platform::Startup).
bool PaintRequest(const RoadRecords& records, int64_t maxPixels, const PlacePixels& place,
                  RoadWarnings* warnings = nullptr);

}  // namespace calligo
