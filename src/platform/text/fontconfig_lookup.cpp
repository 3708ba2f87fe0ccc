#include "platform/text/fontconfig_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fontconfig/fcfreetype.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "platform/font.h"
#include "platform/text/font_file_open.h"
#include "platform/text/read_fully.h"
#include "platform/text/text_strings.h"

namespace calligo::platform::detail {
namespace {

bool started = false;
std::optional<FontConfiguration> configuration;  // of the current start

// Folder nesting followed below a CALLIGO_FONT_DIRS folder; deeper folders
// (or a symbolic link cycle that escaped the visited set) are not read.
constexpr int kMaxFolderDepth = 16;

// FreeType reads the names of the faces that fontconfig lists; never
// released, as fontconfig's patterns outlive every request.
FT_Library FreeType() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return lib;
}

FtFacePtr MemoryFace(hb_blob_t* blob, FT_Long id) {
  unsigned size = 0;
  const char* data = hb_blob_get_data(blob, &size);
  FT_Face face = nullptr;
  if (FreeType() == nullptr ||
      FT_New_Memory_Face(FreeType(), reinterpret_cast<const FT_Byte*>(data),
                         static_cast<FT_Long>(size), id, &face) != 0) {
    return {};
  }
  return FtFacePtr(face);
}

// fontconfig's own description of one face of the file (named `path` in
// it), read from bytes already mapped.
FcPatternPtr QueryFace(hb_blob_t* blob, const std::string& path, FT_Long id) {
  FtFacePtr face = MemoryFace(blob, id);
  if (!face) return {};
  return FcPatternPtr(FcFreeTypeQueryFace(face.get(), reinterpret_cast<const FcChar8*>(path.c_str()),
                                          static_cast<unsigned>(id), nullptr));
}

// The set that fonts the application adds go into; fontconfig makes it on
// the first addition, and a path that cannot exist adds nothing else.
FcFontSet* ApplicationFonts() {
  if (FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication)) return set;
  FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>("/dev/null/none"));
  return FcConfigGetFonts(nullptr, FcSetApplication);
}

// Adds every face of a font file (each face of a collection, each named
// instance of a variable font) to fontconfig's list. fontconfig would open
// the file by its path, which may have become a FIFO since; so the file is
// opened once (MapFontFile) and fontconfig is handed the faces read from
// those bytes, under the path given.
void AddFontFile(const std::string& path) {
  HbBlobPtr blob = MapFontFile(path);
  if (!blob) return;
  FcFontSet* set = ApplicationFonts();
  FtFacePtr first = MemoryFace(blob.get(), 0);
  if (set == nullptr || !first) return;
  const FT_Long faces = first.get()->num_faces;
  for (FT_Long i = 0; i < faces && i < 0x10000; ++i) {
    FtFacePtr face = i == 0 ? std::move(first) : MemoryFace(blob.get(), i);
    if (!face) continue;
    const FT_Long instances = face.get()->style_flags >> 16;
    for (FT_Long n = 0; n <= instances && n < 0x8000; ++n) {
      FcPatternPtr pattern = QueryFace(blob.get(), path, n << 16 | i);
      if (!pattern) continue;
      FcConfigSubstitute(nullptr, pattern.get(), FcMatchScan);
      if (FcFontSetAdd(set, pattern.get())) pattern.release();
    }
  }
}

// Hands the regular files below `dir` to fontconfig one by one. fontconfig's
// own folder scan opens every entry it finds, and opening a FIFO, a device or
// a socket can block forever or have effects, so the walk happens here and
// every file is opened as AddFontFile does. Entries are added in name order,
// folder by folder, so the font list does not depend on the order the file
// system returns them in.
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
      AddFontFile(path);
    } else if (S_ISDIR(st.st_mode)) {
      AddFontFolder(path, depth + 1, visited);
    }
  }
}

std::vector<std::string> ListFromEnvironment(const char* name) {
  std::vector<std::string> out;
  const char* value = std::getenv(name);
  if (value == nullptr) return out;
  const std::string_view all(value);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string_view::npos) end = all.size();
    if (end > start) out.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

void AddFontsFromEnvironment() {
  std::set<std::pair<dev_t, ino_t>> visited;
  for (const std::string& dir : ListFromEnvironment("CALLIGO_FONT_DIRS")) AddFontFolder(dir, 0, visited);
  for (const std::string& file : ExtraFontFiles()) AddFontFile(file);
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
  AddFontsFromEnvironment();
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
  configuration.reset();
  AddFontsFromEnvironment();
}

std::optional<std::string> FamilyInFontFile(const std::string& path, std::string& why) {
  HbBlobPtr blob = MapFontFile(path);
  if (!blob) {
    why = "not a regular file that can be read";
    return std::nullopt;
  }
  FcPatternPtr pattern = QueryFace(blob.get(), path, 0);
  if (!pattern) {
    why = "not a font file (TrueType, OpenType, Type 1 and WOFF fonts are read)";
    return std::nullopt;
  }
  const char* family = PatternString(pattern.get(), FC_FAMILY, 0);
  if (family == nullptr || family[0] == '\0') {
    why = "the font names no family";
    return std::nullopt;
  }
  return std::string(family);
}

std::vector<std::string> ExtraFontFiles() { return ListFromEnvironment("CALLIGO_FONT_FILES"); }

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

namespace {

// The family names a pattern asking for `family` carries once the
// configuration's rules have run (aliases, preferred and default families).
std::vector<std::string> ConfiguredFamilies(const std::string& family) {
  std::vector<std::string> out;
  FcPatternPtr pattern(FcPatternCreate());
  if (!pattern) return out;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  for (int n = 0;; ++n) {
    const char* fam = PatternString(pattern.get(), FC_FAMILY, n);
    if (fam == nullptr) break;
    out.emplace_back(fam);
  }
  return out;
}

// Whether the configuration says anything about `family`: rules for it add
// families that a name nothing mentions does not get.
bool ConfigurationKnows(const std::string& family) {
  std::vector<std::string> named = ConfiguredFamilies(family);
  std::vector<std::string> unknown = ConfiguredFamilies("calligo-unconfigured-family");
  if (named.empty() || unknown.empty()) return false;
  named.erase(named.begin());
  unknown.erase(unknown.begin());
  return named != unknown;
}

}  // namespace

std::optional<std::string> GenericFamilySpelling(std::u16string_view name) {
  struct Generic {
    std::u16string_view name;
    bool alwaysKnown;  // fontconfig answers for it even without rules
  };
  static constexpr Generic kGenerics[] = {
      {u"sans-serif", true}, {u"serif", true}, {u"monospace", true}, {u"system-ui", false}};
  const Generic* generic = nullptr;
  for (const Generic& g : kGenerics) {
    if (EqualsIgnoringCase(g.name, name)) generic = &g;
  }
  if (generic == nullptr || !StartFontconfig()) return std::nullopt;
  const std::string utf8 = ToUtf8(generic->name);
  if (!generic->alwaysKnown && !ConfigurationKnows(utf8)) return std::nullopt;
  FcPatternPtr pattern = StylePattern(utf8, FontStyleRegular);
  if (!pattern) return std::nullopt;
  FcResult result = FcResultNoMatch;
  FcPatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  const char* family = match ? PatternString(match.get(), FC_FAMILY, 0) : nullptr;
  if (family == nullptr) return std::nullopt;
  return std::string(family);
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

namespace {

std::vector<std::string> Strings(FcStrList* list) {
  std::vector<std::string> out;
  if (list == nullptr) return out;
  while (const FcChar8* s = FcStrListNext(list)) out.emplace_back(reinterpret_cast<const char*>(s));
  FcStrListDone(list);
  return out;
}

void SortUnique(std::vector<std::string>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// A configuration file's text, when it is a regular file of sensible size.
std::string ReadConfigurationFile(const std::string& path) {
  constexpr off_t kMaxBytes = off_t{1} << 20;
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return text;
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxBytes) {
    text.resize(static_cast<size_t>(st.st_size));
    text.resize(ReadFully(fd, text.data(), text.size()));
  }
  close(fd);
  return text;
}

std::string Environment(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] == '/' ? std::string(v) : fallback;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && std::string_view(" \t\r\n").find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && std::string_view(" \t\r\n").find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// The paths an <include> or <dir> element of the configuration file `file`
// may stand for, worked out as fontconfig does: "~" is the home folder,
// prefix="xdg" the user's configuration (includes) or data (folders) folder,
// a relative include is looked for beside the including file and in
// FONTCONFIG_PATH. A path that does not exist counts: creating it later
// changes what fontconfig reads.
void AddElementPaths(const std::string& file, std::string_view element, bool isInclude,
                     std::vector<std::string>& out) {
  const size_t close = element.find('>');
  if (close == std::string_view::npos) return;
  const std::string_view attributes = element.substr(0, close);
  const std::string text(Trimmed(element.substr(close + 1)));
  if (text.empty()) return;
  const std::string home = Environment("HOME", "");
  if (attributes.find("prefix=\"xdg\"") != std::string_view::npos) {
    const std::string base =
        isInclude ? Environment("XDG_CONFIG_HOME", home.empty() ? "" : home + "/.config")
                  : Environment("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
    if (!base.empty()) out.push_back(base + "/" + text);
    return;
  }
  if (text[0] == '~') {
    if (!home.empty()) out.push_back(home + text.substr(1));
    return;
  }
  if (text[0] == '/') {
    out.push_back(text);
    return;
  }
  const size_t slash = file.rfind('/');
  if (slash != std::string::npos) out.push_back(file.substr(0, slash + 1) + text);
  if (isInclude) {
    for (const std::string& dir : ListFromEnvironment("FONTCONFIG_PATH")) out.push_back(dir + "/" + text);
  }
}

// Every <include> and <dir> a configuration file names, loaded or not.
void AddNamedPaths(const std::string& file, std::vector<std::string>& out) {
  const std::string text = ReadConfigurationFile(file);
  for (const auto& [open, end, isInclude] :
       {std::tuple{"<include", "</include>", true}, std::tuple{"<dir", "</dir>", false}}) {
    size_t at = 0;
    while ((at = text.find(open, at)) != std::string::npos) {
      at += std::string_view(open).size();
      // "<dir" also starts "<dirs..."; the element's name ends here.
      if (at < text.size() && text[at] != '>' && text[at] != ' ' && text[at] != '\t' &&
          text[at] != '\n' && text[at] != '\r') {
        continue;
      }
      const size_t stop = text.find(end, at);
      if (stop == std::string::npos) break;
      AddElementPaths(file, std::string_view(text).substr(at, stop - at), isInclude, out);
      at = stop;
    }
  }
}

}  // namespace

const FontConfiguration& CurrentConfiguration() {
  static const FontConfiguration kNone;
  if (!started) return kNone;
  if (configuration) return *configuration;
  FontConfiguration c;
  c.fontPlaces = Strings(FcConfigGetFontDirs(nullptr));
  for (const std::string& dir : ListFromEnvironment("CALLIGO_FONT_DIRS")) c.fontPlaces.push_back(dir);
  for (const std::string& file : ExtraFontFiles()) c.fontPlaces.push_back(file);
  const std::vector<std::string> loaded = Strings(FcConfigGetConfigFiles(nullptr));
  c.files = loaded;
  for (const std::string& dir : Strings(FcConfigGetConfigDirs(nullptr))) c.files.push_back(dir);
  for (const std::string& file : loaded) AddNamedPaths(file, c.files);
  if (const char* file = std::getenv("FONTCONFIG_FILE"); file != nullptr && file[0] == '/') {
    c.files.emplace_back(file);
  }
  SortUnique(c.fontPlaces);
  SortUnique(c.files);
  configuration = std::move(c);
  return *configuration;
}

}  // namespace calligo::platform::detail
