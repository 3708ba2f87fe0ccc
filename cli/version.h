#pragma once
// What `calligo --version` prints; the build passes the project's version.

#ifndef CALLIGO_VERSION
#define CALLIGO_VERSION "0.0.0"
#endif

namespace calligo::cli {

inline constexpr const char* kVersionText = "calligo " CALLIGO_VERSION;

}  // namespace calligo::cli
