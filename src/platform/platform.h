#pragma once
// Process-wide start-up and shut-down of the platform (font configuration).

namespace calligo::platform {

// Safe to call more than once; later calls do nothing.
bool Startup();
void Shutdown();

}  // namespace calligo::platform
