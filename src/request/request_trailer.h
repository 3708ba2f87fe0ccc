#pragma once
// Reads the request trailer (calligo/request_trailer.h) from the bytes
// behind the suffix. These bytes come from outside: every length is checked
// against what is there, and a fault costs at most the trailer, never the
// request in front of it.

#include <cstdint>
#include <span>

#include "calligo/records.h"

namespace calligo {

// The extensions the bytes carry; the initial values where there is no
// trailer, where it is ignored whole, and for every member skipped.
records::RequestExtensions ReadRequestTrailer(std::span<const uint8_t> rest);

// A language tag as the trailer accepts it, and a feature list.
bool IsLanguageTag(std::span<const uint8_t> bytes);
bool IsFeatureList(std::span<const uint8_t> bytes);

}  // namespace calligo
