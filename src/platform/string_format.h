#pragma once
// How text is laid out in a rectangle: alignment along the line, direction,
// and the character ranges that measuring reports regions for.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "geometry.h"
#include "status.h"

namespace calligo::platform {

enum StringAlignment : int32_t {
  StringAlignmentNear = 0,
  StringAlignmentCenter = 1,
  StringAlignmentFar = 2,
};

// Columns top to bottom, placed right to left.
inline constexpr int32_t StringFormatFlagsDirectionVertical = 2;

struct CharacterRange {
  int32_t first = 0;
  int32_t length = 0;
};

// At most this many measurable ranges per format.
inline constexpr int32_t kMaxCharacterRanges = 32;

class StringFormat : public StatusHolder {
 public:
  StringFormat() = default;

  // 0 near, 1 centre, 2 far. 3 and 4 are accepted too and laid out as near;
  // any other value is refused and the alignment stays.
  Status SetAlign(int32_t alignment);
  int32_t Align() const { return align_; }
  Status SetFlags(int32_t flags);
  // The text's language as a BCP 47 tag, handed to shaping (a font holding
  // several forms of a character draws that language's); empty: none.
  void SetLanguage(std::string tag) { language_ = std::move(tag); }
  const std::string& Language() const { return language_; }
  int32_t Flags() const { return flags_; }
  bool IsVertical() const { return (flags_ & StringFormatFlagsDirectionVertical) != 0; }

  // More than kMaxCharacterRanges is refused and the ranges stay.
  Status SetMeasurableCharacterRanges(std::span<const CharacterRange> ranges);
  int32_t GetMeasurableCharacterRangeCount() const { return static_cast<int32_t>(ranges_.size()); }
  std::span<const CharacterRange> Ranges() const { return ranges_; }

 private:
  int32_t align_ = StringAlignmentNear;
  int32_t flags_ = 0;
  std::string language_;
  std::vector<CharacterRange> ranges_;
};

}  // namespace calligo::platform
