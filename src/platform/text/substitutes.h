#pragma once
// The substitution table: family names that requests commonly carry, mapped
// to installed families that stand in for them.

#include <string>
#include <string_view>
#include <vector>

namespace calligo::platform::detail {

struct SubstituteEntry {
  std::u16string name;                     // what a request may say
  std::vector<std::u16string> candidates;  // tried in order; the first installed wins
};

// The table in force: the entries of `fromEnvironment`
// (`name=family1,family2;name2=...`, as CALLIGO_FONT_SUBSTITUTES holds them;
// may be null) first, then the built-in entries they do not replace.
std::vector<SubstituteEntry> SubstitutionEntries(const char* fromEnvironment);

// The entry for `name` (case ignored), or null.
const SubstituteEntry* FindSubstitute(const std::vector<SubstituteEntry>& table,
                                      std::u16string_view name);

}  // namespace calligo::platform::detail
