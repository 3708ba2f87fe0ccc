#pragma once
// The message calligo_last_error() returns, for the library's entry points
// outside calligo.cpp.

#include <string>

namespace calligo::capi {

void SetLastError(std::string message);

}  // namespace calligo::capi
