#pragma once
// A request's picture, painted but not yet written out. The engine's last
// two operations make it: Render turns the measured text into its path,
// ComposeLayers paints the path's layers (and the final blur over them).
// Picture::Write then puts the pixels wherever the caller wants them, once:
// a reply area band by band, a bitmap, a caller's buffer.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/lum_text_base.h"
#include "platform/bitmap.h"
#include "platform/blur_effect.h"
#include "render/layer_stack.h"
#include "render/pixel_form.h"
#include "request/font_info.h"
#include "request/layout_info.h"
#include "request/style_info.h"

namespace calligo::platform {
class Path;
}

namespace calligo::render {

class Picture {
 public:
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // False when memory ran out for any part of the picture (a layer, the
  // canvas of the final blur): Write then writes it without that part.
  bool Complete() const { return complete_; }

  // The one painting step: writes the picture as ARGB words of `form` into
  // `dest`, rows `strideBytes` apart (any alignment). Pixels that nothing
  // painted read 0x00FFFFFF straight, 0 premultiplied. Each byte is written
  // once and nothing is allocated: this is the pass that can go straight
  // into a reply. A picture of a size that no bitmap may have writes nothing.
  void Write(uint8_t* dest, size_t strideBytes, PixelForm form) const;

 private:
  friend Picture ComposeLayers(const platform::Path& textPath, const LayerRequest& request,
                               const StyleInfo& style, const platform::BlurEffect& finalBlur);

  int32_t width_ = 0;
  int32_t height_ = 0;
  bool complete_ = true;
  // The layers, composited in the final pass; or, when a final blur follows
  // them, the premultiplied canvas already composited and blurred.
  std::optional<LayerStack> layers_;
  std::optional<platform::Bitmap> blurred_;
};

// The layers of `textPath` in `style` for a target of the request's size,
// then `finalBlur` over the whole composited picture. The records are only
// read: the blurs run on effects of their parameters.
Picture ComposeLayers(const platform::Path& textPath, const LayerRequest& request,
                      const StyleInfo& style, const platform::BlurEffect& finalBlur);

// The measured text's picture, on a canvas of the measured size: its path
// (BuildTextPath), then ComposeLayers with the font's size and the layout's
// final blur. A canvas that no bitmap may have gives a picture that writes
// nothing.
Picture Render(const MeasuredText& measured, const FontInfo& font, const StyleInfo& style,
               const LayoutInfo& layout);

}  // namespace calligo::render
