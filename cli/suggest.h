#pragma once
// "Did you mean": the known name closest to a mistyped one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calligo::cli {

// The candidate nearest to `word` by edits (insert, delete, replace, swap of
// neighbours), when near enough to be a slip: at most a third of the word's
// length, and at most 3. A candidate that starts with `word` (an option cut
// short) counts as near too. nullopt when nothing is that near.
std::optional<std::string> ClosestName(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace calligo::cli
