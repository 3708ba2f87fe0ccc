#include "platform/text/fontconfig_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_set>
#include <utility>

#include "platform/font.h"
#include "platform/text/text_strings.h"

namespace calligo::platform::detail {
namespace {

bool started = false;

// Folder nesting followed below a CALLIGO_FONT_DIRS folder; deeper folders
// (or a symbolic link cycle that escaped the visited set) are not read.
constexpr int kMaxFolderDepth = 16;

// Hands the regular files below `dir` to fontconfig one by one. fontconfig's
// own folder scan opens every entry it finds, and opening a FIFO, a device or
// a socket can block forever or have effects, so the walk happens here and
// only regular files (after following symbolic links) are scanned. Entries
// are added in name order, folder by folder, so the font list does not
// depend on the order the file system returns them in.
void AddFontFolder(const std::string& dir, int depth, std::set<std::pair<dev_t, ino_t>>& visited) {
  struct stat st{};
  if (depth > kMaxFolderDepth || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (!visited.emplace(st.st_dev, st.st_ino).second) return;
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string_view name = e->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str()));
    } else if (S_ISDIR(st.st_mode)) {
      AddFontFolder(path, depth + 1, visited);
    }
  }
}

void AddFontFoldersFromEnvironment() {
  const char* dirs = std::getenv("CALLIGO_FONT_DIRS");
  if (dirs == nullptr) return;
  const std::string all(dirs);
  std::set<std::pair<dev_t, ino_t>> visited;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    const std::string dir = all.substr(start, end - start);
    if (!dir.empty()) AddFontFolder(dir, 0, visited);
    start = end + 1;
  }
}

const char* PatternString(FcPattern* p, const char* object, int n) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, object, n, &s) != FcResultMatch) return nullptr;
  return reinterpret_cast<const char*>(s);
}

int PatternInt(FcPattern* p, const char* object, int fallback) {
  int v = 0;
  if (FcPatternGetInteger(p, object, 0, &v) == FcResultMatch) return v;
  double d = 0;
  if (FcPatternGetDouble(p, object, 0, &d) == FcResultMatch) return static_cast<int>(d);
  return fallback;
}

bool PatternHasFamily(FcPattern* p, std::u16string_view family) {
  for (int n = 0;; ++n) {
    const char* fam = PatternString(p, FC_FAMILY, n);
    if (fam == nullptr) return false;
    if (EqualsIgnoringCase(ToUtf16(fam), family)) return true;
  }
}

FaceData* LoadPatternFace(FcPattern* font) {
  const char* file = PatternString(font, FC_FILE, 0);
  return file != nullptr ? LoadFace(file, PatternInt(font, FC_INDEX, 0)) : nullptr;
}

// The pattern that both the style match and the fallback order start from.
FcPatternPtr StylePattern(const std::string& family, int32_t style) {
  FcPatternPtr pattern(FcPatternCreate());
  if (!pattern) return pattern;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                      (style & FontStyleBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT,
                      (style & FontStyleItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  return pattern;
}

}  // namespace

bool StartFontconfig() {
  if (started) return true;
  if (!FcInit()) return false;
  AddFontFoldersFromEnvironment();
  started = true;
  return true;
}

bool FontconfigStarted() { return started; }

void ReloadFontconfig() {
  if (!started) return;
  if (FcConfig* config = FcInitLoadConfigAndFonts()) {
    FcConfigSetCurrent(config);
    FcConfigDestroy(config);
  }
  AddFontFoldersFromEnvironment();
}

std::optional<std::string> InstalledSpelling(std::u16string_view name) {
  if (name.empty() || !StartFontconfig()) return std::nullopt;
  const std::string utf8 = ToUtf8(name);
  FcPatternPtr pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
  FcObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr)));
  FcFontSetPtr fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return std::nullopt;
  for (int i = 0; i < fonts.get()->nfont; ++i) {
    for (int n = 0;; ++n) {
      const char* fam = PatternString(fonts.get()->fonts[i], FC_FAMILY, n);
      if (fam == nullptr) break;
      if (EqualsIgnoringCase(ToUtf16(fam), name)) return std::string(fam);
    }
  }
  return std::nullopt;
}

FaceData* MatchFamilyFace(const std::string& family, std::u16string_view family16, int32_t style) {
  if (!StartFontconfig()) return nullptr;
  FcPatternPtr pattern = StylePattern(family, style);
  if (!pattern) return nullptr;
  FcResult result = FcResultNoMatch;
  FcPatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return nullptr;
  if (PatternHasFamily(match.get(), family16)) {
    if (FaceData* face = LoadPatternFace(match.get())) return face;
  }
  // The best match did not load: the next of the family's fonts, in
  // fontconfig's order of preference, that does.
  FcFontSetPtr sorted(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
  for (int i = 0; sorted && i < sorted.get()->nfont; ++i) {
    FcPattern* font = sorted.get()->fonts[i];
    if (!PatternHasFamily(font, family16)) continue;
    if (FaceData* face = LoadPatternFace(font)) return face;
  }
  return nullptr;
}

FaceData* FallbackFonts::FaceWith(const std::string& family, int32_t style, char32_t c) {
  if (!sorted_) {
    sorted_ = true;
    if (!StartFontconfig()) return nullptr;
    FcPatternPtr pattern = StylePattern(family, style);
    if (pattern) {
      FcResult result = FcResultNoMatch;
      fonts_.reset(FcFontSort(nullptr, pattern.get(), FcTrue, nullptr, &result));
    }
  }
  if (!fonts_) return nullptr;
  FcFontSet* set = fonts_.get();
  for (int i = 0; i < set->nfont; ++i) {
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch ||
        !FcCharSetHasChar(chars, c)) {
      continue;
    }
    FaceData* face = LoadPatternFace(set->fonts[i]);
    if (face != nullptr && HasGlyph(*face, c)) return face;
  }
  return nullptr;
}

std::vector<std::u16string> ListFamilies() {
  std::vector<std::u16string> out;
  if (!StartFontconfig()) return out;
  FcPatternPtr pattern(FcPatternCreate());
  FcObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr)));
  FcFontSetPtr fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return out;
  std::unordered_set<std::u16string> seen;
  for (int i = 0; i < fonts.get()->nfont; ++i) {
    for (int n = 0;; ++n) {
      const char* fam = PatternString(fonts.get()->fonts[i], FC_FAMILY, n);
      if (fam == nullptr) break;
      std::u16string name = ToUtf16(fam);
      if (seen.insert(FoldCase(name)).second) out.push_back(std::move(name));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> ConfigurationPaths() {
  std::vector<std::string> paths;
  if (!started) return paths;
  for (FcStrList* list : {FcConfigGetFontDirs(nullptr), FcConfigGetConfigFiles(nullptr),
                          FcConfigGetConfigDirs(nullptr)}) {
    if (list == nullptr) continue;
    while (const FcChar8* s = FcStrListNext(list)) paths.emplace_back(reinterpret_cast<const char*>(s));
    FcStrListDone(list);
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

}  // namespace calligo::platform::detail
