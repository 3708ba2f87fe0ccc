#pragma once
// Strings sent as 8-bit characters (--narrow) lose every character the code
// page cannot hold: each becomes '?'. This finds those characters, so that
// `calligo render` can say which ones.

#include <ostream>
#include <string>
#include <vector>

#include "client/request.h"

namespace calligo::cli {

// The characters of the request's strings (text, prefix, suffix, font name,
// face label) that the code page of CALLIGO_CODEPAGE cannot hold, each once,
// in the order of their first appearance. Empty for a wide request.
std::vector<std::u16string> CharactersLostInNarrow(const client::Request& request);

// One warning line on `err` naming those characters; nothing when none is lost.
void WarnAboutNarrowLoss(const client::Request& request, std::ostream& err);

}  // namespace calligo::cli
