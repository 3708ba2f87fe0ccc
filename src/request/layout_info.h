#pragma once
// How the characters are wrapped, ordered, arranged, scaled, framed and
// blurred: the plain record, with the final blur's effect beside its radius.

#include "calligo/records.h"
#include "request/blur_info.h"

namespace calligo {

using LayoutInfo = records::BasicLayoutInfo<BlurInfo>;

}  // namespace calligo
