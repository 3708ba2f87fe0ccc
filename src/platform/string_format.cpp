#include "string_format.h"

namespace calligo::platform {

Status StringFormat::SetAlign(int32_t alignment) {
  if (alignment < StringAlignmentNear || alignment > 4) return Fail(Status::InvalidParameter);
  align_ = alignment;
  return Status::Ok;
}

Status StringFormat::SetFlags(int32_t flags) {
  flags_ = flags;
  return Status::Ok;
}

Status StringFormat::SetMeasurableCharacterRanges(std::span<const CharacterRange> ranges) {
  if (ranges.size() > static_cast<size_t>(kMaxCharacterRanges)) {
    return Fail(Status::InvalidParameter);
  }
  ranges_.assign(ranges.begin(), ranges.end());
  return Status::Ok;
}

}  // namespace calligo::platform
