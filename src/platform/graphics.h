#pragma once
// A graphics: draws on one bitmap, or (made with ForMeasuring) only measures.
// A graphics without a bitmap is inert for drawing: every drawing call fails,
// records its status and changes nothing.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "status.h"

namespace calligo::platform {

class Bitmap;
class Path;
class SolidBrush;
class Pen;
class Font;
class StringFormat;
class Region;

enum class SmoothingMode : int32_t { Default = 0, AntiAlias = 4 };
enum class InterpolationMode : int32_t { Default = 0, HighQualityBicubic = 7 };
enum class TextRenderingHint : int32_t { SystemDefault = 0, AntiAlias = 4 };

class Graphics : public StatusHolder {
 public:
  // Draws on `bitmap`, which must outlive the graphics; null gives an inert graphics.
  static Graphics FromImage(Bitmap* bitmap);
  // Measures only; stands in for the screen.
  static Graphics ForMeasuring();

  Status Clear(uint32_t argb);
  // One coverage mask per call: overlapping figures never blend twice.
  Status FillPath(const SolidBrush& brush, const Path& path);
  // Widens the path's outline by the pen (in world units) and fills the result.
  Status DrawPath(const Pen& pen, const Path& path);
  // Draws `source` (a rectangle of `image`, in its pixels) into `dest` (world
  // coordinates), blending over what is there. A 1:1 draw at whole-pixel
  // offsets is a plain blend; any scale goes through the bicubic resampler.
  Status DrawImage(const Bitmap& image, const RectF& dest, const RectF& source);

  Status SetWorldTransform(const Matrix& m);
  const Matrix& WorldTransform() const { return world_; }
  Status SetSmoothingMode(SmoothingMode mode);
  Status SetInterpolationMode(InterpolationMode mode);
  Status SetTextRenderingHint(TextRenderingHint hint);
  SmoothingMode GetSmoothingMode() const { return smoothing_; }
  InterpolationMode GetInterpolationMode() const { return interpolation_; }
  TextRenderingHint GetTextRenderingHint() const { return textHint_; }

  // Measuring, defined by the text part of the platform.
  // Bounding box of `text` laid out in `layout`.
  Status MeasureString(std::u16string_view text, const Font& font, const RectF& layout,
                       const StringFormat& format, RectF* boundingBox) const;
  // One region per measurable character range of `format`, in order: where
  // the units of that range land when `text` is laid out in `layout`.
  Status MeasureCharacterRanges(std::u16string_view text, const Font& font, const RectF& layout,
                                const StringFormat& format, std::span<Region> regions) const;
  // One box per UTF-16 unit of `text` laid out in `layout`, read from the
  // layout's cells: the bounds of the unit's cell, as a one-unit character
  // range gives them, or {0, 0, 0, 0} for a unit without a cell (a line
  // break, the low half of a surrogate pair). All {0, 0, 0, 0} when the text
  // cannot be laid out.
  Status MeasureCharacterCells(std::u16string_view text, const Font& font, const RectF& layout,
                               const StringFormat& format, std::vector<RectF>* cells) const;

  Bitmap* Target() const { return target_; }

 private:
  explicit Graphics(Bitmap* target) : target_(target) {}

  Bitmap* target_ = nullptr;
  Matrix world_{};
  SmoothingMode smoothing_ = SmoothingMode::Default;
  InterpolationMode interpolation_ = InterpolationMode::Default;
  TextRenderingHint textHint_ = TextRenderingHint::SystemDefault;
};

}  // namespace calligo::platform
