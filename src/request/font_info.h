#pragma once
// The request's font: family name, em size in pixels, italic and bold. A plain
// record, the same for the host and its callers.

#include "calligo/records.h"

namespace calligo {

using records::kDefaultFaceName;
using FontInfo = records::FontInfo;

}  // namespace calligo
