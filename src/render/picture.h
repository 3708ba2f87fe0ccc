#pragma once
// A request's picture, painted but not yet written out: Render's road up to
// its last pass. The caller chooses where and when the pixels go, so a reply
// area can be written once, band by band, straight from the layers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/bitmap.h"
#include "render/layer_stack.h"

namespace calligo {
class CLumTextBase;
}

namespace calligo::render {

class Picture {
 public:
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // False when memory ran out for any part of the picture (a layer, the
  // canvas of the final blur): WriteStraight then writes it without that part.
  bool Complete() const { return complete_; }

  // Writes the picture as straight ARGB words into `dest`, rows `strideBytes`
  // apart (any alignment): what Render would leave in a bitmap of this size,
  // read out. Pixels that nothing painted read 0x00FFFFFF. Each byte is
  // written once and nothing is allocated: this is the pass that can go
  // straight into a reply.
  void WriteStraight(uint8_t* dest, size_t strideBytes) const;

 private:
  friend Picture RenderPicture(CLumTextBase& engine, std::u16string preparedText, int32_t width,
                               int32_t height);

  int32_t width_ = 0;
  int32_t height_ = 0;
  bool complete_ = true;
  // The layers, composited in the final pass; or, when a final blur follows
  // them, the premultiplied canvas already composited and blurred.
  std::optional<LayerStack> layers_;
  std::optional<platform::Bitmap> blurred_;
};

// What engine.Render(preparedText, bitmap) paints into a transparent
// width x height bitmap, kept for the final pass. A size that no bitmap may
// have gives a picture that writes nothing; without a FontInfo or StyleInfo
// the picture is transparent.
Picture RenderPicture(CLumTextBase& engine, std::u16string preparedText, int32_t width,
                      int32_t height);

}  // namespace calligo::render
