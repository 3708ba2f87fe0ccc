#pragma once
// The renderer's font and text-layout state is one per process and not
// guarded inside: whatever in the library renders or looks fonts up in this
// process takes this lock first.

#include <mutex>

namespace calligo {

std::timed_mutex& RendererLock();

}  // namespace calligo
