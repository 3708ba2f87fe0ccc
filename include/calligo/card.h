#pragma once
// Pictures as people ask for them, above the request records: a margin that
// holds every layer unless the caller sets one, text fitted uniformly into a
// box, and title cards (the picture placed on a canvas of a fixed size,
// re-wrapped and sized to fill it). Written once here for the command, batch
// lines, the C API and Python; the records and the request stream keep their
// own values and meaning.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calligo/library.h"
#include "client/reply.h"
#include "client/request.h"

namespace calligo {

// ---- the margin

// The kind of RenderWarning a margin that cuts a layer gives.
inline constexpr std::string_view kWarningMarginCut = "margin-cut";

// How far, in pixels, the request's layers can paint beyond the outline of
// the letters: half the stroke's pen, half the outer stroke's pen plus the
// softening of its stretch, the shadow's distance plus three times its blur
// radius. 0 when no layer reaches out.
float LayerReach(const client::Request& request);

// The margin a request gets when the caller did not set one: the records'
// initial margin, grown where needed so that every layer, and letters that
// overhang their cells, stay inside the picture. An even number of pixels,
// so the text sits on whole pixels.
float AutomaticMargin(const client::Request& request);

// The warning for a margin the caller set that cuts a layer: which layers
// reach how far past the half margin each side keeps, and the margin that
// holds them. nullopt when the margin holds every layer.
std::optional<std::string> MarginCutWarning(const client::Request& request);

// ---- title cards

// Where the picture sits on the canvas: columns west, centre, east; rows
// north, centre, south.
struct Gravity {
  int column = 1;  // 0 west, 1 centre, 2 east
  int row = 1;     // 0 north, 1 centre, 2 south
  bool operator==(const Gravity&) const = default;
};

inline constexpr std::string_view kGravityNames =
    "northwest, north, northeast, west, center, east, southwest, south, southeast";

// One of kGravityNames (case ignored; "centre", and dashes as in
// "north-west", accepted too).
std::optional<Gravity> ParseGravity(std::string_view name);
std::string GravityName(Gravity gravity);

// What a person asks of a picture beyond the records.
struct PictureSettings {
  // False: the margin is AutomaticMargin's. True: the record's margin stands
  // (and MarginCutWarning says when it cuts a layer).
  bool marginSet = false;
  // contain:WxH: the text scaled down by one factor for both axes until it
  // fits a box of this many pixels (the text's area, as for scale:WxH).
  float containWidth = 0;
  float containHeight = 0;
  // A canvas of this size (0: none) with the picture placed at `gravity`.
  int32_t canvasWidth = 0;
  int32_t canvasHeight = 0;
  Gravity gravity;
  // With a canvas: the text re-wrapped at line-break opportunities to the
  // canvas width less the margin, at the largest size up to the request's
  // own at which the picture fits the canvas.
  bool fitCanvas = false;

  bool HasCanvas() const { return canvasWidth > 0 && canvasHeight > 0; }
};

// The forms of a fit, as the command's --fit, JSON's "fit", the C API's
// "fit" field and Python's fit= take them.
inline constexpr std::string_view kFitForms = "canvas, contain:WxH, scale:WxH or wrap:WxH";

// Reads a fit: "canvas" (fit the text to the canvas), "contain:WxH" (one
// factor for both axes), "scale:WxH" (each axis on its own: the record's fit
// mode 1, which stretches) or "wrap:WxH" (fit mode 2). Sets the request's
// layout or the settings; the problem in words when the value is not one.
std::optional<std::string> ApplyFit(std::string_view value, client::Request& request,
                                    PictureSettings& settings);

// A canvas "WxH": both sides 1 ... 65536 and at most kMaxPicturePixels in
// all; the problem in words otherwise.
std::optional<std::string> ApplyCanvas(std::string_view value, PictureSettings& settings);

// The fit, canvas and gravity as their text forms ("" where not set).
std::string FitText(const client::Request& request, const PictureSettings& settings);
std::string CanvasText(const PictureSettings& settings);

// A way to make pictures: the request's picture, or nullopt when it gives
// none. `measure`, when given, tells the picture's size without painting it
// (the in-process road can); otherwise `render` is asked and its size used.
struct PictureSize {
  int32_t width = 0;
  int32_t height = 0;
};
struct PictureRoad {
  std::function<std::optional<client::Image>(const client::Request&)> render;
  std::function<std::optional<PictureSize>(const client::Request&)> measure;
};

// The size of the picture RenderInProcess would give, measured without
// painting it (the same time limit and turn-taking); nullopt where it would
// give no picture for want of a canvas.
std::optional<PictureSize> MeasureInProcess(const client::Request& request, int64_t maxPixels);

// The in-process road (RenderInProcess and MeasureInProcess) for pictures of
// up to `maxPixels` pixels. `warnings`, when given, gets those of the last
// picture it made.
PictureRoad InProcessRoad(int64_t maxPixels, RenderWarnings* warnings = nullptr);

// A picture as asked for, and what the caller may want to say about it.
struct PictureOutcome {
  std::optional<client::Image> picture;
  // The font size the text was drawn at (another than the request's when
  // fitted to a canvas).
  int32_t fontSize = 0;
  // The request the picture was made from (margin, fit, wrapping, size and
  // background as drawn), for the caller's --raw or --dump-request.
  client::Request drawn;
  // Why there is no picture when the road made one but it cannot be used
  // (larger than the canvas); empty when the road gave none.
  std::string problem;
  // A margin set that cuts a layer (kWarningMarginCut). The road's own
  // warnings about the picture (characters no font has) are the road's.
  RenderWarnings warnings;
};

// Makes the picture `request` and `settings` ask for through `road`: the
// margin settled, the text fitted into the contain box, then, with a canvas,
// fitted to the canvas and placed on it (a flat background fills the whole
// canvas instead of the picture's area).
PictureOutcome RenderPicture(const client::Request& request, const PictureSettings& settings,
                             const PictureRoad& road);

// The canvas, `color` (straight 0xAARRGGBB) everywhere, with `picture` laid
// over it at `gravity`, blended source over. The picture must fit.
client::Image PlaceOnCanvas(const client::Image& picture, int32_t width, int32_t height,
                            Gravity gravity, uint32_t color);

}  // namespace calligo
