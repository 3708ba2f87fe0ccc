#pragma once
// The whole road of one request through the engine, written once for every
// caller (the host, the in-process road, tests and benchmarks):
//
//   SetAffixes(prefix, suffix) -> SetRequest(text, records) -> PrepareRequestText
//   -> MeasureCanvas -> paint the canvas
//
// The caller decides how the canvas is painted: into a bitmap it makes
// (`makeBitmap`, asked only once the canvas size is known, has area and is
// within the pixel budget; without a bitmap, Render is called all the same and
// draws nothing), or by its own step (`paint`), such as the host's picture
// that is composited straight into the reply later.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/bitmap.h"
#include "request/font_info.h"
#include "request/layout_info.h"
#include "request/request_records.h"
#include "request/style_info.h"

namespace calligo {

class CLumTextBase;

using MakeBitmap = std::function<std::optional<platform::Bitmap>(int32_t width, int32_t height)>;

// The records are the engine's for the duration of the call: it writes back
// the fields a request changes while it runs (the resolved face name, the
// fit scales, `vertical` cleared for whole text).
struct RoadRecords {
  const std::u16string& text;
  const std::u16string& prefix;
  const std::u16string& suffix;
  FontInfo& font;
  StyleInfo& style;
  LayoutInfo& layout;
  const records::RequestExtensions* extensions = nullptr;  // none: the initial values
};

// The bitmap drawn into; nullopt when the canvas has no area, holds more than
// `maxPixels`, or `makeBitmap` gave none.
std::optional<platform::Bitmap> RunRequestRoad(const RoadRecords& records, int64_t maxPixels,
                                               const MakeBitmap& makeBitmap);

// The same for records read from a request stream.
std::optional<platform::Bitmap> RunRequestRoad(RequestRecords& records, int64_t maxPixels,
                                               const MakeBitmap& makeBitmap);

// The road up to the measured canvas, then `paint(engine, preparedText,
// width, height)` once the canvas has area and is within `maxPixels`, and its
// answer; false without a call otherwise.
using PaintCanvas = std::function<bool(CLumTextBase& engine, std::u16string preparedText,
                                       int32_t width, int32_t height)>;
bool RunRequestRoad(RequestRecords& records, int64_t maxPixels, const PaintCanvas& paint);

}  // namespace calligo
