#include "engine/lum_text_base.h"

#include <utility>

namespace calligo {

CLumTextBase::CLumTextBase() : defaultFamily(platform::FontFamily::FromName(kDefaultFaceName)) {}

CLumTextBase::~CLumTextBase() = default;

void CLumTextBase::SetAffixes(std::u16string newPrefix, std::u16string newSuffix) {
  prefix = std::move(newPrefix);
  suffix = std::move(newSuffix);
}

}  // namespace calligo
