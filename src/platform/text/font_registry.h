#pragma once
// The process-wide font registry: family resolution (font index, fontconfig,
// substitution table), each family's face per style, and the per-character
// fallback.
//
// Everything here lives until the process ends: a FontFamily points at its
// FamilyData and the layout points at FaceData, so neither is ever freed.
// All access goes through FontLock().

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/font.h"
#include "platform/text/face_loader.h"
#include "platform/text/fontconfig_lookup.h"
#include "platform/text/font_reload.h"
#include "platform/text/synthetic_styles.h"
#include "platform/text/text_strings.h"

namespace calligo::platform::detail {

struct StyleSlot {
  bool resolved = false;
  StyledFace primary;
  FallbackFonts fallbacks;
  std::unordered_map<char32_t, StyledFace> byChar;  // characters the primary face lacks
};

struct FamilyData {
  std::string name;      // as fontconfig spells it, UTF-8
  std::u16string name16;
  std::u16string folded;  // name16 case folded: the family's key
  StyleSlot slots[4];     // by FontStyle bits
};

std::mutex& FontLock();

// Font settings read from the environment and the font index opened;
// fontconfig itself starts only when a look-up needs it. Idempotent. Call
// with FontLock held.
bool EnsureStartedLocked();

// Call with FontLock held; null when neither installed nor substituted, or
// when none of the family's fonts loads.
const FamilyData* FindFamilyLocked(std::u16string_view name);

// The face a family uses for `style` (FontStyle bits); its face is null when
// the family has no usable face at all. FontLock held.
const StyledFace& PrimaryFace(const FamilyData& family, int32_t style);
// The face that draws `c`: the primary when it has the character, else the
// first of fontconfig's fallback list for the family that has it, else the
// primary (whose missing-glyph box is then drawn). FontLock held.
StyledFace FaceForChar(const FamilyData& family, int32_t style, char32_t c);

std::vector<std::u16string> ListFamiliesLocked();
std::vector<FamilySubstitute> SubstitutesLocked();

}  // namespace calligo::platform::detail
