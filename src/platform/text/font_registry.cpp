// Family resolution and faces per style.
//
// A name resolves in this order: a family fontconfig lists under exactly that
// name (any of a font's family names, case ignored) of which some font loads,
// else the first such family among the candidates of the substitution entry
// for the name, else, for a generic name (sans-serif, serif, monospace,
// system-ui), the family fontconfig matches it with. Results, misses included, are cached per process by
// case-folded name, so a request that names the same family twice resolves it
// once. Faces are found lazily per style; the fallback list (a sort of every
// font) is built only when a character is missing from the family's own face.
//
// The font index answers what fontconfig answered before (names and faces
// per style), so a request whose characters its faces all have never starts
// fontconfig; everything the index does not know goes to fontconfig, and its
// answer is added to the index.

#include "platform/text/font_registry.h"

#include <memory>
#include <optional>

#include "platform/text/font_index.h"
#include "platform/text/substitutes.h"

namespace calligo::platform::detail {
namespace {

struct Registry {
  bool started = false;
  std::vector<std::unique_ptr<FamilyData>> families;  // never shrinks
  std::unordered_map<std::u16string, const FamilyData*> byName;  // folded request name
  std::unordered_map<std::u16string, FamilyData*> byCanonical;   // folded installed name
  std::vector<SubstituteEntry> substitutes;
  FontIndex index;
};

// Deliberately never destroyed: handles into it may be used until exit.
Registry& Reg() {
  static Registry* r = new Registry;
  return *r;
}

void ApplyEnvironment(Registry& r) {
  r.substitutes = SubstitutionEntries(std::getenv("CALLIGO_FONT_SUBSTITUTES"));
  // The index answers for names as this table resolves them.
  std::u16string table;
  for (const SubstituteEntry& e : r.substitutes) {
    table += e.name;
    for (const std::u16string& cand : e.candidates) table += u'\t' + cand;
    table += u'\n';
  }
  r.index.Open(ToUtf8(table));
}

FamilyData* FamilyFor(Registry& r, const std::string& spelling) {
  const std::u16string name16 = ToUtf16(spelling);
  std::u16string key = FoldCase(name16);
  auto it = r.byCanonical.find(key);
  if (it != r.byCanonical.end()) return it->second;
  auto data = std::make_unique<FamilyData>();
  data->name = spelling;
  data->name16 = name16;
  data->folded = key;
  FamilyData* raw = data.get();
  r.families.push_back(std::move(data));
  r.byCanonical.emplace(std::move(key), raw);
  return raw;
}

// The installed family of that name, when at least one of its fonts loads: a
// family whose every file is broken counts as missing. Asks fontconfig.
const FamilyData* UsableFamily(Registry& r, std::u16string_view name) {
  const std::optional<std::string> spelling = InstalledSpelling(name);
  if (!spelling) return nullptr;
  const FamilyData* family = FamilyFor(r, *spelling);
  return PrimaryFace(*family, FontStyleRegular).face != nullptr ? family : nullptr;
}

// What fontconfig and the substitution table make of a trimmed name.
const FamilyData* ResolveWithFontconfig(Registry& r, std::u16string_view name) {
  if (const FamilyData* found = UsableFamily(r, name)) return found;
  if (const SubstituteEntry* e = FindSubstitute(r.substitutes, name)) {
    for (const std::u16string& cand : e->candidates) {
      if (const FamilyData* found = UsableFamily(r, cand)) return found;
    }
  }
  // A generic name means the family fontconfig picks for it.
  if (const std::optional<std::string> spelling = GenericFamilySpelling(name)) {
    return UsableFamily(r, ToUtf16(*spelling));
  }
  return nullptr;
}

// The face of a style as the index knows it, or as fontconfig finds it (a
// style the family lacks is drawn with its regular face).
FaceData* ResolveFace(Registry& r, const FamilyData& family, int32_t style) {
  if (std::optional<IndexedFace> known = r.index.Face(family.folded, style)) {
    if (FaceData* face = LoadFace(known->file, known->index)) return face;
  }
  FaceData* face = MatchFamilyFace(family.name, family.name16, style);
  if (face == nullptr && style != FontStyleRegular) {
    face = PrimaryFace(family, FontStyleRegular).face;
  }
  if (face != nullptr) {
    r.index.RememberFace(family.folded, style, {face->file, face->index},
                        CurrentConfiguration());
  }
  return face;
}

}  // namespace

std::mutex& FontLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

bool EnsureStartedLocked() {
  Registry& r = Reg();
  if (r.started) return true;
  ApplyEnvironment(r);
  r.started = true;
  return true;
}

void ReloadFontConfiguration() {
  std::lock_guard lock(FontLock());
  Registry& r = Reg();
  EnsureStartedLocked();
  ReloadFontconfig();
  r.byName.clear();
  r.byCanonical.clear();
  ApplyEnvironment(r);
}

const FamilyData* FindFamilyLocked(std::u16string_view name) {
  Registry& r = Reg();
  if (!EnsureStartedLocked()) return nullptr;
  name = TrimBlanks(name);
  if (name.empty()) return nullptr;
  const std::u16string key = FoldCase(name);
  auto it = r.byName.find(key);
  if (it != r.byName.end()) return it->second;

  const FamilyData* found = nullptr;
  bool answered = false;
  if (std::optional<std::string> spelling = r.index.Family(key)) {
    answered = spelling->empty();
    if (!answered) {
      const FamilyData* family = FamilyFor(r, *spelling);
      if (PrimaryFace(*family, FontStyleRegular).face != nullptr) {
        found = family;
        answered = true;
      }
    }
  }
  if (!answered) {
    found = ResolveWithFontconfig(r, name);
    r.index.RememberFamily(key, found != nullptr ? found->name : std::string(),
                           CurrentConfiguration());
  }
  r.byName.emplace(key, found);
  return found;
}

const StyledFace& PrimaryFace(const FamilyData& family, int32_t style) {
  style &= FontStyleBoldItalic;
  StyleSlot& slot = const_cast<FamilyData&>(family).slots[style];
  if (!slot.resolved) {
    slot.resolved = true;
    slot.primary = Styled(ResolveFace(Reg(), family, style), style);
  }
  return slot.primary;
}

StyledFace FaceForChar(const FamilyData& family, int32_t style, char32_t c) {
  style &= FontStyleBoldItalic;
  const StyledFace& primary = PrimaryFace(family, style);
  if (primary.face == nullptr || HasGlyph(*primary.face, c)) return primary;
  StyleSlot& slot = const_cast<FamilyData&>(family).slots[style];
  auto it = slot.byChar.find(c);
  if (it != slot.byChar.end()) return it->second;
  StyledFace chosen = primary;
  if (FaceData* face = slot.fallbacks.FaceWith(family.name, style, c)) chosen = Styled(face, style);
  slot.byChar.emplace(c, chosen);
  return chosen;
}

std::vector<std::u16string> ListFamiliesLocked() {
  EnsureStartedLocked();
  return ListFamilies();
}

std::vector<FamilySubstitute> SubstitutesLocked() {
  std::vector<FamilySubstitute> out;
  if (!EnsureStartedLocked()) return out;
  Registry& r = Reg();
  for (const SubstituteEntry& e : r.substitutes) {
    FamilySubstitute s{e.name, e.candidates, {}};
    for (const std::u16string& cand : e.candidates) {
      if (const FamilyData* family = UsableFamily(r, cand)) {
        s.resolved = family->name16;
        break;
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace calligo::platform::detail
