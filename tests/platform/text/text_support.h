#pragma once
// Helpers for the text platform tests: measuring unit by unit and outline bounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/path.h"
#include "platform/platform.h"
#include "platform/region.h"
#include "platform/string_format.h"
#include "support/pinned_fonts.h"

namespace calligo::platform::testing {

inline void UsePinnedFonts() {
  calligo::testing::PinTestFonts();
  Startup();
}

inline StringFormat Format(int32_t align, bool vertical = false) {
  StringFormat f;
  f.SetAlign(align);
  f.SetFlags(vertical ? StringFormatFlagsDirectionVertical : 0);
  return f;
}

// Bounds of every unit, measured in batches of `batch` single-unit ranges.
inline std::vector<RectF> UnitBoxes(std::u16string_view text, const Font& font, const RectF& rect,
                                    StringFormat format, int batch = kMaxCharacterRanges) {
  std::vector<RectF> boxes;
  const Graphics g = Graphics::ForMeasuring();
  const int n = static_cast<int>(text.size());
  for (int s = 0; s < n; s += batch) {
    std::vector<CharacterRange> ranges;
    for (int i = s; i < std::min(n, s + batch); ++i) ranges.push_back({i, 1});
    EXPECT_EQ(format.SetMeasurableCharacterRanges(ranges), Status::Ok);
    std::vector<Region> regions(ranges.size());
    EXPECT_EQ(g.MeasureCharacterRanges(text, font, rect, format, regions), Status::Ok);
    for (const Region& r : regions) boxes.push_back(r.GetBounds());
  }
  return boxes;
}

inline RectF Measure(std::u16string_view text, const Font& font, const RectF& rect,
                     const StringFormat& format) {
  RectF box{-1, -1, -1, -1};
  EXPECT_EQ(Graphics::ForMeasuring().MeasureString(text, font, rect, format, &box), Status::Ok);
  return box;
}

inline RectF Ink(std::u16string_view text, const FontFamily& family, int32_t style, float em,
                 const RectF& rect, const StringFormat& format) {
  Path p(FillMode::Winding);
  EXPECT_EQ(p.AddString(text, family, style, em, rect, format), Status::Ok);
  return p.ControlBounds();
}

inline bool Near(const RectF& a, const RectF& b, float tol) {
  return std::abs(a.x - b.x) <= tol && std::abs(a.y - b.y) <= tol &&
         std::abs(a.width - b.width) <= tol && std::abs(a.height - b.height) <= tol;
}

inline std::string Show(const RectF& r) {
  std::ostringstream s;
  s << '{' << r.x << ", " << r.y << ", " << r.width << ", " << r.height << '}';
  return s.str();
}

}  // namespace calligo::platform::testing
