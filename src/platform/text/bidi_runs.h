#pragma once
// The Unicode bidirectional algorithm over one paragraph (ICU's ubidi): the
// embedding level of every unit, the paragraph's direction taken from its
// first strong character (left to right when it has none), and the visual
// runs of any line of it.

#include <cstdint>
#include <string_view>
#include <vector>

namespace calligo::platform::detail {

struct VisualRun {
  int32_t start = 0;  // paragraph offsets, [start, end)
  int32_t end = 0;
  bool rightToLeft = false;
};

class BidiParagraph {
 public:
  // The text must outlive the object. False (and every unit left to right)
  // when the algorithm cannot run.
  bool Set(std::u16string_view paragraph);

  bool RightToLeft() const { return rtl_; }
  // Odd levels run right to left.
  uint8_t Level(int32_t i) const { return levels_[static_cast<size_t>(i)]; }
  // The runs of line [start, end) in visual order, left to right on the page;
  // trailing white space takes the paragraph's level, as a line end needs.
  std::vector<VisualRun> LineRuns(int32_t start, int32_t end) const;

 private:
  std::u16string_view text_;
  std::vector<uint8_t> levels_;
  bool rtl_ = false;
};

}  // namespace calligo::platform::detail
