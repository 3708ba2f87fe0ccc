#include "engine/lum_text_base.h"

#include <utility>

namespace calligo {

void CLumTextBase::SetAffixes(std::u16string newPrefix, std::u16string newSuffix) {
  prefix = std::move(newPrefix);
  suffix = std::move(newSuffix);
}

}  // namespace calligo
