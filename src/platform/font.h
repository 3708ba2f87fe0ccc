#pragma once
// Font families by name and fonts made from them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "status.h"

namespace calligo::platform {

enum FontStyle : int32_t {
  FontStyleRegular = 0,
  FontStyleBold = 1,
  FontStyleItalic = 2,
  FontStyleBoldItalic = 3,
};

namespace detail {
struct FamilyData;  // resolved family: fontconfig name and faces, owned by the font cache
}

class FontFamily : public StatusHolder {
 public:
  FontFamily() = default;  // empty: no family
  // The installed family of that name (any of its names, case ignored), or one
  // that the substitution table maps it to; empty with FontFamilyNotFound otherwise.
  static FontFamily FromName(std::u16string_view name);

  bool IsValid() const { return data_ != nullptr; }
  // The family name as installed (after substitution); empty when not valid.
  std::u16string Name() const;

  const detail::FamilyData* Data() const { return data_; }

 private:
  const detail::FamilyData* data_ = nullptr;
};

class Font : public StatusHolder {
 public:
  // emSize in pixels; style is FontStyle bits (others ignored). An empty
  // family, or an em size that is not finite and positive or is above 65536
  // pixels, gives an invalid font.
  Font(const FontFamily& family, float emSize, int32_t style);

  bool IsValid() const { return family_.IsValid() && valid_; }
  const FontFamily& Family() const { return family_; }
  float EmSize() const { return emSize_; }
  int32_t Style() const { return style_; }

 private:
  FontFamily family_;
  float emSize_;
  int32_t style_;
  bool valid_;
};

// The characters of `text` that neither `family` in `style` (FontStyle bits)
// nor any of its fallback faces can draw, each once, in the order they first
// appear. Characters that need no glyph (controls, white space, joiners,
// variation selectors) are never listed. Empty for an empty family.
std::vector<char32_t> CharactersWithoutGlyph(std::u16string_view text, const FontFamily& family,
                                             int32_t style);

// Fonts known to this process, for the `calligo fonts` command and for tests.
std::vector<std::u16string> InstalledFamilies();
struct FamilySubstitute {
  std::u16string name;                     // what a request may say
  std::vector<std::u16string> candidates;  // tried in order
  std::u16string resolved;                 // first installed candidate, or empty
};
std::vector<FamilySubstitute> SubstitutionTable();

}  // namespace calligo::platform
