// Whole text measured and turned into outlines, from one layout.

#include "platform/whole_text.h"

#include <mutex>

#include "platform/font.h"
#include "platform/text/face_loader.h"
#include "platform/text/font_registry.h"
#include "platform/text/text_layout.h"
#include "platform/text/whole_text_layout.h"

namespace calligo::platform {
namespace {

detail::WholeTextRequest RequestFor(std::u16string_view text, const FontFamily& family,
                                    int32_t style, float emSize,
                                    const WholeTextSettings& settings) {
  detail::WholeTextRequest req;
  req.text = text;
  req.family = family.Data();
  req.style = style;
  req.emSize = emSize;
  req.settings = &settings;
  return req;
}

}  // namespace

std::optional<WholeTextMetrics> MeasureWholeText(std::u16string_view text,
                                                 const FontFamily& family, int32_t style,
                                                 float emSize, const WholeTextSettings& settings) {
  if (!family.IsValid()) return std::nullopt;
  std::lock_guard lock(detail::FontLock());
  detail::WholeTextLayout laid;
  if (!detail::LayOutWholeText(RequestFor(text, family, style, emSize, settings), {0, 0}, &laid)) {
    return std::nullopt;
  }
  WholeTextMetrics metrics;
  metrics.size = {laid.frameWidth, laid.height};
  metrics.lines = laid.lines;
  for (char32_t c : laid.missing) metrics.missing.push_back({c});
  return metrics;
}

Status AddWholeText(Path& path, std::u16string_view text, const FontFamily& family,
                    int32_t style, float emSize, PointF origin,
                    const WholeTextSettings& settings) {
  if (!family.IsValid()) return Status::InvalidParameter;
  std::lock_guard lock(detail::FontLock());
  detail::WholeTextLayout laid;
  if (!detail::LayOutWholeText(RequestFor(text, family, style, emSize, settings), origin,
                               &laid)) {
    return Status::InvalidParameter;
  }
  detail::AppendGlyphOutlines(laid.glyphs, path);
  return Status::Ok;
}

}  // namespace calligo::platform
