#pragma once
// The layers of one picture as coverage, and the pass that composites them.
//
// Every layer is painted in one colour, so all a layer brings to the picture
// is its coverage. The text path is scanned once per shape into an 8-bit
// mask: the fill (which serves the face and the shadow), the stroke, and the
// outer stroke on its reduced mask. The shadow is the fill mask blurred on
// one channel and kept in 8.8 fixed point, so that its only rounding to whole
// levels is the one that the colour times the coverage needs; the outer
// stroke's reduced mask is stretched back one row at a time as the pass
// reaches it.
//
// The pass then composites the layers back to front, pixel by pixel:
// background, shadow, outer stroke, stroke, face, each blended over what is
// below it in premultiplied ARGB with the arithmetic of painting that layer
// onto the canvas on its own, so the stroke and the face give exactly the
// pixels of painting them in turn, and the shadow and the outer stroke differ
// only where rounding the colour before the blur or the stretch would have
// moved a level. It runs in bands of rows and writes each pixel once: either
// blended over premultiplied pixels in place, or as straight ARGB into a
// separate destination such as the reply, the conversion done on the way.
//
// Large pictures use two threads (platform/raster/workers.h): the fill and
// the shadow's blur on one while the other widens the stroke, then both scan
// the stroke's parts, then half of the bands each. Every value is computed
// the same way whichever thread computes it, so the pixels do not depend on
// the number of threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/alpha_mask.h"
#include "platform/raster/resample.h"
#include "render/layer_math.h"
#include "request/style_info.h"

namespace calligo::platform {
class Path;
}

namespace calligo::render {

// What the compositor asks for, beyond the style: the target's size, the
// background's rectangle and the font size of the size-dependent layers.
struct LayerRequest {
  int32_t width = 0;   // of the target, pixels
  int32_t height = 0;
  bool drawBackground = true;
  int32_t canvasWidth = 0;  // the background's rectangle (0, 0, canvasWidth, canvasHeight)
  int32_t canvasHeight = 0;
  int32_t fontSize = 0;
  // 0: decide by the picture's size; 1 or 2: that many threads.
  int threads = 0;
};

// Canvases from this many pixels on are painted with two threads: the fill
// and the shadow's blur on one while the other widens the stroke, then both
// widen and scan the stroke's parts and composite half of the bands each.
// Below this size starting a thread costs more than it saves.
inline constexpr int64_t kTwoThreadsFrom = int64_t{1} << 20;

class LayerStack {
 public:
  // Scans and blurs every layer of `style` that paints, for a target of the
  // request's size. The shadow's effect keeps its scratch, as after any
  // application. nullopt for a target without area.
  static std::optional<LayerStack> Build(const platform::Path& textPath, StyleInfo& style,
                                         const LayerRequest& request);

  LayerStack(LayerStack&&) noexcept;
  LayerStack& operator=(LayerStack&&) noexcept;
  ~LayerStack();

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int Threads() const { return threads_; }
  // False when memory ran out for some layer that paints, which is then
  // left out, as any failed step draws nothing.
  bool Complete() const;

  // Blends every layer over the premultiplied pixels at `pixels` (rows
  // `strideBytes` apart, 4-byte aligned), as painting them onto that canvas
  // would.
  void BlendOnto(uint32_t* pixels, size_t strideBytes) const;
  // Writes the layers over a transparent canvas as straight ARGB words into
  // `dest` (rows `strideBytes` apart, any alignment); pixels that nothing
  // paints read 0x00FFFFFF. Each destination byte is written once, and
  // nothing is allocated (but a thread, where two are used and one can be
  // started). One pass at a time per stack: the passes share its scratch.
  void WriteStraight(uint8_t* dest, size_t strideBytes) const;

 private:
  struct Layers;
  explicit LayerStack(std::unique_ptr<Layers> layers);
  void Composite(uint8_t* pixels, size_t strideBytes, bool straight) const;

  std::unique_ptr<Layers> layers_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int threads_ = 1;
};

}  // namespace calligo::render
