#include "platform/text/substitutes.h"

#include <algorithm>
#include <cstddef>

#include "platform/text/text_strings.h"

namespace calligo::platform::detail {
namespace {

// Stand-ins for family names that requests commonly carry. The default
// family's entry ends with a font almost every system has, so that the
// default family resolves even without the CJK fonts (characters it lacks
// still come from the fallback list).
const SubstituteEntry kBuiltInSubstitutes[] = {
    {u"黑体", {u"Noto Sans CJK SC", u"DejaVu Sans"}},
    {u"SimHei", {u"Noto Sans CJK SC", u"DejaVu Sans"}},
    {u"宋体", {u"Noto Serif CJK SC"}},
    {u"SimSun", {u"Noto Serif CJK SC"}},
    {u"新宋体", {u"Noto Serif CJK SC"}},
    {u"微软雅黑", {u"Noto Sans CJK SC"}},
    {u"Microsoft YaHei", {u"Noto Sans CJK SC"}},
    {u"Arial", {u"Liberation Sans", u"DejaVu Sans"}},
    {u"Times New Roman", {u"Liberation Serif", u"DejaVu Serif"}},
    {u"Courier New", {u"Liberation Mono", u"DejaVu Sans Mono"}},
};

std::vector<std::u16string_view> Split(std::u16string_view s, char16_t sep) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(sep, start);
    if (end == std::u16string_view::npos) end = s.size();
    parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Malformed entries are skipped, and a name given twice keeps its first entry.
std::vector<SubstituteEntry> ParseSubstitutes(const char* env) {
  std::vector<SubstituteEntry> out;
  if (env == nullptr) return out;
  const std::u16string text = ToUtf16(env);
  for (std::u16string_view entry : Split(text, u';')) {
    const size_t eq = entry.find(u'=');
    if (eq == std::u16string_view::npos) continue;
    const std::u16string_view name = TrimBlanks(entry.substr(0, eq));
    if (name.empty()) continue;
    SubstituteEntry e{std::u16string(name), {}};
    for (std::u16string_view cand : Split(entry.substr(eq + 1), u',')) {
      cand = TrimBlanks(cand);
      if (!cand.empty()) e.candidates.emplace_back(cand);
    }
    if (e.candidates.empty()) continue;
    if (FindSubstitute(out, e.name) == nullptr) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

std::vector<SubstituteEntry> SubstitutionEntries(const char* fromEnvironment) {
  std::vector<SubstituteEntry> table = ParseSubstitutes(fromEnvironment);
  const size_t fromEnv = table.size();
  for (const SubstituteEntry& b : kBuiltInSubstitutes) {
    const bool replaced = std::any_of(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(fromEnv),
                                      [&](const SubstituteEntry& e) {
                                        return EqualsIgnoringCase(e.name, b.name);
                                      });
    if (!replaced) table.push_back(b);
  }
  return table;
}

const SubstituteEntry* FindSubstitute(const std::vector<SubstituteEntry>& table,
                                      std::u16string_view name) {
  for (const SubstituteEntry& e : table) {
    if (EqualsIgnoringCase(e.name, name)) return &e;
  }
  return nullptr;
}

}  // namespace calligo::platform::detail
