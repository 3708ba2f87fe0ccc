#pragma once
// The process-wide font registry: fontconfig set-up, family resolution with
// the substitution table, loaded faces and the per-character fallback.
//
// Everything here lives until the process ends: a FontFamily points at its
// FamilyData and the layout points at FaceData, so neither is ever freed.
// All access goes through FontLock().

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/font.h"
#include "platform/path.h"
#include "platform/text/font_reload.h"
#include "platform/text/handles.h"

namespace calligo::platform::detail {

// One glyph's outline in font units, y up, as the face draws it (emboldened
// when asked), ready to be transformed into a path.
struct GlyphOutline {
  std::vector<PathVerb> verbs;
  std::vector<PointF> points;
};

// A loaded font file (one face of it), read through HarfBuzz: shaping,
// metrics and outlines all come from the one mapping of the file.
struct FaceData {
  std::string file;
  int index = 0;
  HbBlobPtr blob;
  HbFacePtr hbFace;
  HbFontPtr hbFont;  // scale = units per em: HarfBuzz answers in font units
  float unitsPerEm = 1000;
  float ascender = 0;   // font units above the baseline
  float lineHeight = 0; // ascender + descender + line gap, font units
  // The face's own style, as the font file states it (not as a match asked
  // for it): weight on the 100-900 scale, and whether it is italic or slanted.
  int weight = 400;
  bool italic = false;
  std::unordered_map<uint32_t, GlyphOutline> outlines;  // key: glyph << 1 | emboldened
};

// A face together with what a style asks to be synthesized on it.
struct StyledFace {
  FaceData* face = nullptr;
  bool embolden = false;
  bool oblique = false;
  bool operator==(const StyledFace&) const = default;
};

struct StyleSlot {
  bool resolved = false;
  StyledFace primary;
  FcPatternPtr pattern;  // the match pattern, reused for the fallback sort
  bool sorted = false;
  FcFontSetPtr fallbacks;
  std::unordered_map<char32_t, StyledFace> byChar;  // characters the primary face lacks
};

struct FamilyData {
  std::string name;      // as fontconfig spells it, UTF-8
  std::u16string name16;
  StyleSlot slots[4];    // by FontStyle bits
};

std::mutex& FontLock();

// fontconfig and FreeType set up, font folders and substitutes read from the
// environment. Idempotent. Call with FontLock held.
bool EnsureStartedLocked();

// Call with FontLock held; null when neither installed nor substituted.
const FamilyData* FindFamilyLocked(std::u16string_view name);

// The face a family uses for `style` (FontStyle bits); its face is null when
// the family has no usable face at all. FontLock held.
const StyledFace& PrimaryFace(const FamilyData& family, int32_t style);
// The face that draws `c`: the primary when it has the character, else the
// first of fontconfig's fallback list for the family that has it, else the
// primary (whose missing-glyph box is then drawn). FontLock held.
StyledFace FaceForChar(const FamilyData& family, int32_t style, char32_t c);

// The cached outline of a glyph. FontLock held.
const GlyphOutline& OutlineOf(FaceData& face, uint32_t glyph, bool embolden);

std::vector<std::u16string> ListFamiliesLocked();
std::vector<FamilySubstitute> SubstitutesLocked();

// Text helpers.
std::string ToUtf8(std::u16string_view s);
std::u16string ToUtf16(std::string_view s);
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b);

}  // namespace calligo::platform::detail
