// Pictures as people ask for them: the automatic margin, contain boxes and
// title cards, over any road that turns a request into a picture.

#include "calligo/card.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

#include "calligo/library.h"
#include "calligo/record_fields.h"

namespace calligo {
namespace {

using records::BoxFromPixels;
using records::PixelsFromBox;

// Stroke widths and the shadow distance are in 1/300 of the font size.
double LayerLength(int32_t width, int32_t fontSize) {
  return std::abs(static_cast<double>(width) * static_cast<double>(fontSize) / 300.0);
}

bool Paints(const client::PaintInfo& paint) { return paint.enabled != 0 && paint.width != 0; }

// The outer stroke is painted `factor` times smaller and stretched back with
// a bicubic filter, whose support is two source pixels each side: its edge
// softens over up to 2 x factor pixels.
constexpr double kStretchSupport = 2.0;
// The shadow's blur is a Gaussian of sigma = radius / 2; three radii hold
// everything it carries that a person could see.
constexpr double kShadowBlurReach = 3.0;
// Letters overhang the cells they are measured in (italic and swash forms,
// negative side bearings) by up to about 7% of the em in the fonts we ship;
// the records' initial margin holds that for plain text, a layer's reach
// comes on top of it.
constexpr double kOverhangPerEm = 0.08;

struct Reach {
  double stroke = 0, outer = 0, shadow = 0;
  double Most() const { return std::max({stroke, outer, shadow}); }
};

Reach ReachOf(const client::Request& r) {
  Reach reach;
  const int32_t size = r.fontInfo.size;
  const auto& style = r.styleInfo;
  if (Paints(style.stroke.paint)) reach.stroke = LayerLength(style.stroke.paint.width, size) / 2.0;
  if (Paints(style.outerStroke.paint)) {
    const double factor = std::isfinite(style.outerStroke.blur.radius) ? std::abs(style.outerStroke.blur.radius) : 0.0;
    reach.outer = LayerLength(style.outerStroke.paint.width, size) / 2.0 + kStretchSupport * factor;
  }
  if (Paints(style.shadow.paint)) {
    const double blur = std::isfinite(style.shadow.blur.radius) ? std::abs(style.shadow.blur.radius) : 0.0;
    reach.shadow = LayerLength(style.shadow.paint.width, size) + kShadowBlurReach * blur;
  }
  return reach;
}

// Even, whole and within the range a margin can usefully have.
float EvenCeiling(double pixels) {
  constexpr double kLargest = 1e6;
  return static_cast<float>(2.0 * std::ceil(std::min(pixels, kLargest) / 2.0));
}

std::string Pixels(double value) {
  std::ostringstream out;
  out << std::ceil(value * 10.0) / 10.0;
  return out.str();
}

std::optional<int64_t> WholeNumber(std::string_view s) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

std::optional<float> PositiveNumber(std::string_view s) {
  float value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size() || s.empty() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string Quoted(std::string_view s) {
  std::string quoted;
  quoted.reserve(s.size() + 2);
  quoted += '"';
  quoted.append(s);
  quoted += '"';
  return quoted;
}

// "WxH" with each side a number from 1 to 1e7 pixels.
std::optional<std::string> ReadBox(std::string_view value, float& width, float& height) {
  const size_t x = value.find('x');
  if (x == std::string_view::npos) return "size " + Quoted(value) + " is not WxH";
  const std::optional<float> w = PositiveNumber(value.substr(0, x));
  const std::optional<float> h = PositiveNumber(value.substr(x + 1));
  if (!w || !h || *w < 1.0f || *h < 1.0f || *w > 1e7f || *h > 1e7f) {
    return "size " + Quoted(value) + ": W and H are numbers of pixels from 1 to 10000000";
  }
  width = *w;
  height = *h;
  return std::nullopt;
}

std::string Number(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Source over destination, both straight alpha, each channel rounded.
uint32_t BlendOver(uint32_t source, uint32_t destination) {
  const uint32_t sa = source >> 24;
  if (sa == 255) return source;
  const uint32_t da = destination >> 24;
  if (sa == 0) return destination;
  if (da == 0) return source;
  const double s = sa / 255.0, d = da / 255.0 * (1.0 - s);
  const double a = s + d;
  uint32_t out = static_cast<uint32_t>(std::lround(a * 255.0)) << 24;
  for (const int shift : {16, 8, 0}) {
    const double sc = (source >> shift & 0xFF), dc = (destination >> shift & 0xFF);
    out |= static_cast<uint32_t>(std::lround((sc * s + dc * d) / a)) << shift;
  }
  return out;
}

// The room the canvas gives italic letters to slant into, as the engine
// adds it: a fifth of the em, along the lines.
int32_t ItalicAllowance(const client::Request& r) {
  return r.fontInfo.italic != 0 ? static_cast<int32_t>(static_cast<float>(r.fontInfo.size) / 100.0f * 20.0f) : 0;
}

class Fitter {
 public:
  Fitter(const PictureSettings& settings, const PictureRoad& road) : settings_(settings), road_(road) {}

  std::optional<PictureSize> Measure(const client::Request& r) const {
    if (road_.measure) return road_.measure(r);
    const std::optional<client::Image> picture = road_.render(r);
    if (!picture) return std::nullopt;
    return PictureSize{picture->width, picture->height};
  }

  void SettleMargin(client::Request& r) const {
    if (!settings_.marginSet) r.layoutInfo.margin = AutomaticMargin(r);
  }

  // The text scaled by one factor into the contain box: measured unscaled
  // first, then given a box of the text's own shape.
  bool Contain(client::Request& r) const {
    client::Request plain = r;
    plain.layoutInfo.fitMode = 0;
    const std::optional<PictureSize> size = Measure(plain);
    if (!size) return false;
    const bool vertical = r.layoutInfo.vertical != 0;
    const double margin = std::max(0.0f, r.layoutInfo.margin);
    const double slant = ItalicAllowance(r);
    // The canvas is the text's extent plus one pixel, truncated, plus the
    // margin: the text's extent lies within half a pixel of this.
    const double width = size->width - margin - (vertical ? 0.0 : slant) - 0.5;
    const double height = size->height - margin - (vertical ? slant : 0.0) - 0.5;
    if (!(width > 0 && height > 0)) return true;
    const double factor = std::min({1.0, settings_.containWidth / width, settings_.containHeight / height});
    r.layoutInfo.fitMode = 0;
    if (factor < 1.0) {
      r.layoutInfo.fitMode = 1;
      r.layoutInfo.limitScale = 0;
      r.layoutInfo.boxWidth = BoxFromPixels(static_cast<float>(width * factor));
      r.layoutInfo.boxHeight = BoxFromPixels(static_cast<float>(height * factor));
    }
    return true;
  }

  // `r` at font size `size`, wrapped to the canvas less its margin.
  client::Request Wrapped(const client::Request& r, int32_t size) const {
    client::Request x = r;
    x.fontInfo.size = size;
    SettleMargin(x);
    const double margin = std::max(0.0f, x.layoutInfo.margin);
    const double slant = ItalicAllowance(x);
    const bool vertical = x.layoutInfo.vertical != 0;
    const double width = settings_.canvasWidth - margin - 1.0 - (vertical ? 0.0 : slant);
    const double height = settings_.canvasHeight - margin - 1.0 - (vertical ? slant : 0.0);
    auto& layout = x.layoutInfo;
    layout.fitMode = 2;
    layout.stretchMode = 0;
    layout.boxWidth = BoxFromPixels(static_cast<float>(std::max(1.0, width)));
    layout.boxHeight = BoxFromPixels(static_cast<float>(std::max(1.0, height)));
    x.extensions.wrapAt = records::kWrapAtOpportunities;
    return x;
  }

  bool Fits(const client::Request& r) const {
    const std::optional<PictureSize> size = Measure(r);
    return size && size->width <= settings_.canvasWidth && size->height <= settings_.canvasHeight;
  }

  // The largest size from 1 to the request's own at which the wrapped text
  // fits the canvas; nullopt when not even size 1 does. A larger size gives
  // a larger picture (wrapping only moves words to further lines), so the
  // sizes that fit form a range from 1 and a binary search finds its end.
  std::optional<int32_t> LargestFittingSize(const client::Request& r) const {
    const int32_t asked = r.fontInfo.size;
    if (asked < 1) return std::nullopt;
    if (Fits(Wrapped(r, asked))) return asked;
    int32_t fits = 0, fails = asked;
    while (fails - fits > 1) {
      const int32_t middle = fits + (fails - fits) / 2;
      (Fits(Wrapped(r, middle)) ? fits : fails) = middle;
    }
    if (fits == 0) return std::nullopt;
    return fits;
  }

 private:
  const PictureSettings& settings_;
  const PictureRoad& road_;
};

}  // namespace

float LayerReach(const client::Request& request) { return static_cast<float>(ReachOf(request).Most()); }

float AutomaticMargin(const client::Request& request) {
  const float initial = records::LayoutInfo{}.margin;
  const double reach = ReachOf(request).Most();
  if (reach <= 0) return initial;
  const double side = reach + kOverhangPerEm * std::abs(static_cast<double>(request.fontInfo.size));
  return std::max(initial, EvenCeiling(2.0 * side));
}

std::optional<std::string> MarginCutWarning(const client::Request& request) {
  const Reach reach = ReachOf(request);
  const double side = std::max(0.0f, request.layoutInfo.margin) / 2.0;
  std::vector<std::string> cut;
  if (reach.stroke > side) cut.push_back("the stroke (" + Pixels(reach.stroke) + " px)");
  if (reach.outer > side) cut.push_back("the outer stroke (" + Pixels(reach.outer) + " px)");
  if (reach.shadow > side) cut.push_back("the shadow (" + Pixels(reach.shadow) + " px)");
  if (cut.empty()) return std::nullopt;
  std::string layers;
  for (size_t i = 0; i < cut.size(); ++i) {
    layers += (i == 0 ? "" : i + 1 == cut.size() ? " and " : ", ") + cut[i];
  }
  return "the margin " + Number(request.layoutInfo.margin) + " cuts " + layers +
         ": they reach further past the letters than the " + Pixels(side) +
         " px the margin leaves each side; leave the margin unset for one that holds every layer (" +
         Number(AutomaticMargin(request)) + " here)";
}

std::optional<Gravity> ParseGravity(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if (c != '-' && c != '_') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (key == "centre") key = "center";
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      if (key == GravityName(Gravity{column, row})) return Gravity{column, row};
    }
  }
  return std::nullopt;
}

std::string GravityName(Gravity gravity) {
  static constexpr std::string_view kRows[] = {"north", "", "south"};
  static constexpr std::string_view kColumns[] = {"west", "", "east"};
  if (gravity.row < 0 || gravity.row > 2 || gravity.column < 0 || gravity.column > 2) return "center";
  std::string name = std::string(kRows[gravity.row]) + std::string(kColumns[gravity.column]);
  return name.empty() ? "center" : name;
}

std::optional<std::string> ApplyFit(std::string_view value, client::Request& request, PictureSettings& settings) {
  if (value == "canvas") {
    settings.fitCanvas = true;
    settings.containWidth = settings.containHeight = 0;
    return std::nullopt;
  }
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos) {
    return Quoted(value) + " is not a fit (" + std::string(kFitForms) + ")";
  }
  const std::string_view mode = value.substr(0, colon);
  float width = 0, height = 0;
  if (mode != "contain" && mode != "scale" && mode != "wrap") {
    return "mode " + Quoted(mode) + " is not one of contain, scale, wrap";
  }
  if (std::optional<std::string> problem = ReadBox(value.substr(colon + 1), width, height)) return problem;
  settings.fitCanvas = false;
  settings.containWidth = settings.containHeight = 0;
  auto& layout = request.layoutInfo;
  if (mode == "contain") {
    layout.fitMode = 0;
    settings.containWidth = width;
    settings.containHeight = height;
    return std::nullopt;
  }
  layout.fitMode = mode == "scale" ? 1 : 2;
  layout.boxWidth = BoxFromPixels(width);
  layout.boxHeight = BoxFromPixels(height);
  return std::nullopt;
}

std::optional<std::string> ApplyCanvas(std::string_view value, PictureSettings& settings) {
  const size_t x = value.find('x');
  if (x == std::string_view::npos) return Quoted(value) + " is not WxH";
  const std::optional<int64_t> w = WholeNumber(value.substr(0, x));
  const std::optional<int64_t> h = WholeNumber(value.substr(x + 1));
  if (!w || !h) return Quoted(value) + ": W and H are whole numbers";
  if (*w < 1 || *h < 1 || *w > 65536 || *h > 65536) {
    return Quoted(value) + ": W and H are out of range 1...65536";
  }
  if (*w * *h > kMaxPicturePixels) {
    return Quoted(value) + " has more than " + std::to_string(kMaxPicturePixels) + " pixels";
  }
  settings.canvasWidth = static_cast<int32_t>(*w);
  settings.canvasHeight = static_cast<int32_t>(*h);
  return std::nullopt;
}

std::string FitText(const client::Request& request, const PictureSettings& settings) {
  if (settings.fitCanvas) return "canvas";
  if (settings.containWidth > 0) return "contain:" + Number(settings.containWidth) + "x" + Number(settings.containHeight);
  const auto& layout = request.layoutInfo;
  if (layout.fitMode != 1 && layout.fitMode != 2) return "";
  return std::string(layout.fitMode == 1 ? "scale:" : "wrap:") + Number(PixelsFromBox(layout.boxWidth)) + "x" +
         Number(PixelsFromBox(layout.boxHeight));
}

std::string CanvasText(const PictureSettings& settings) {
  if (!settings.HasCanvas()) return "";
  return std::to_string(settings.canvasWidth) + "x" + std::to_string(settings.canvasHeight);
}

PictureOutcome RenderPicture(const client::Request& request, const PictureSettings& settings,
                             const PictureRoad& road) {
  PictureOutcome outcome;
  client::Request r = request;
  const Fitter fitter(settings, road);
  if (settings.marginSet) {
    if (std::optional<std::string> warning = MarginCutWarning(r)) {
      outcome.warnings.push_back({std::string(kWarningMarginCut), std::move(*warning)});
    }
  }

  // On a canvas, a flat background fills the whole canvas and the picture
  // is laid over it; drawn into the picture too, a colour that is not opaque
  // would cover the picture's area twice.
  constexpr uint32_t kTransparent = 0x00FFFFFF;  // as the reply leaves unpainted pixels
  uint32_t canvasColor = kTransparent;
  client::PaintInfo& background = r.styleInfo.background.paint;
  if (settings.HasCanvas() && background.enabled != 0 && background.gradientMode == 0) {
    canvasColor = background.color;
    background.enabled = 0;
  }

  if (settings.fitCanvas && !settings.HasCanvas()) {
    outcome.problem = "fit \"canvas\" fits the text to a canvas: give the canvas too (or fit contain:WxH)";
    return outcome;
  }
  if (settings.HasCanvas() && settings.fitCanvas) {
    const std::optional<int32_t> size = fitter.LargestFittingSize(r);
    if (!size) {
      client::Request smallest = fitter.Wrapped(r, 1);
      outcome.fontSize = 1;
      outcome.drawn = smallest;
      const std::optional<PictureSize> at = fitter.Measure(smallest);
      if (at) {
        outcome.problem = "the picture (" + std::to_string(at->width) + "x" + std::to_string(at->height) +
                          " at font size 1) does not fit the canvas (" + CanvasText(settings) +
                          "), not even at a smaller font size";
      }
      return outcome;
    }
    r = fitter.Wrapped(r, *size);
  } else {
    fitter.SettleMargin(r);
    if (settings.containWidth > 0 && settings.containHeight > 0 && !fitter.Contain(r)) {
      outcome.fontSize = r.fontInfo.size;
      outcome.drawn = r;
      return outcome;
    }
  }
  outcome.fontSize = r.fontInfo.size;
  outcome.picture = road.render(r);
  outcome.drawn = std::move(r);
  if (!outcome.picture || !settings.HasCanvas()) return outcome;
  if (outcome.picture->width > settings.canvasWidth || outcome.picture->height > settings.canvasHeight) {
    outcome.problem = "the picture (" + std::to_string(outcome.picture->width) + "x" +
                      std::to_string(outcome.picture->height) + ") does not fit the canvas (" +
                      CanvasText(settings) + ")";
    outcome.picture.reset();
    return outcome;
  }
  outcome.picture =
      PlaceOnCanvas(*outcome.picture, settings.canvasWidth, settings.canvasHeight, settings.gravity, canvasColor);
  return outcome;
}

PictureRoad InProcessRoad(int64_t maxPixels, RenderWarnings* warnings) {
  return PictureRoad{[maxPixels, warnings](const client::Request& r) { return RenderInProcess(r, maxPixels, warnings); },
                     [maxPixels](const client::Request& r) { return MeasureInProcess(r, maxPixels); }};
}

client::Image PlaceOnCanvas(const client::Image& picture, int32_t width, int32_t height, Gravity gravity,
                            uint32_t color) {
  client::Image canvas;
  canvas.width = width;
  canvas.height = height;
  canvas.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), color);
  const int32_t left = (width - picture.width) * gravity.column / 2;
  const int32_t top = (height - picture.height) * gravity.row / 2;
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint32_t* from = picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width);
    uint32_t* to = canvas.pixels.data() + static_cast<size_t>(top + y) * static_cast<size_t>(width) + left;
    for (int32_t x = 0; x < picture.width; ++x) to[x] = BlendOver(from[x], to[x]);
  }
  return canvas;
}

}  // namespace calligo
