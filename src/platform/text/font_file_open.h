#pragma once
// Reading a font file without trusting what its path names at the moment of
// opening. A path may name a FIFO, a device or a link that another process
// swaps between a font and something else; opening such a thing could block
// forever or have effects. So a font file is opened once, without blocking
// and without following a final link, and everything after that (the check
// that it is a regular file, the mapping of its bytes) uses that one
// descriptor: nothing is checked by path and then opened by path again.

#include <string>

#include "platform/text/handles.h"

namespace calligo::platform::detail {

// The bytes of the regular file at `path`, mapped read-only from the one
// descriptor that was checked. Links in the path are resolved first (font
// lists often name links into a package's own folder); whatever the resolved
// path names when it is opened must be a regular, non-empty file of
// sensible size. Empty otherwise.
HbBlobPtr MapFontFile(const std::string& path);

}  // namespace calligo::platform::detail
