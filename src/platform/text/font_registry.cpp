// Family resolution, face loading and fallback on top of fontconfig, FreeType
// and HarfBuzz.
//
// A name resolves in this order: a family fontconfig lists under exactly that
// name (any of a font's family names, case ignored), else the first installed
// candidate of the substitution entry for the name. Results, misses included,
// are cached per process by case-folded name, so a request that names the same
// family twice asks fontconfig once. Faces are found lazily per style with one
// fontconfig match; the fallback list (a sort of every font) is built only
// when a character is missing from the family's own face.

#include "platform/text/font_registry.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include FT_OUTLINE_H
#include <hb-ot.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace calligo::platform::detail {
namespace {

struct SubstituteEntry {
  std::u16string name;
  std::vector<std::u16string> candidates;
};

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

// Synthetic bold widens every stroke by 1/24 em, the strength FreeType and
// the usual desktop stacks use; synthetic italic shears by tan 12°.
constexpr double kEmboldenPerEm = 1.0 / 24.0;
// A face this heavy or heavier (semibold on the 100-900 scale) counts as bold
// and is drawn as it is for a bold request.
constexpr int kBoldWeight = 600;

struct Registry {
  bool started = false;
  FT_Library ft = nullptr;
  std::vector<std::unique_ptr<FamilyData>> families;  // never shrinks
  std::unordered_map<std::u16string, const FamilyData*> byName;  // folded request name
  std::unordered_map<std::u16string, FamilyData*> byCanonical;   // folded installed name
  std::map<std::pair<std::string, int>, std::unique_ptr<FaceData>> faces;
  std::vector<SubstituteEntry> substitutes;
};

// Deliberately never destroyed: handles into it may be used until exit.
Registry& Reg() {
  static Registry* r = new Registry;
  return *r;
}

std::u16string Fold(std::u16string_view s) {
  std::u16string out(s.size() * 3 + 1, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), s.data(),
                                  static_cast<int32_t>(s.size()), U_FOLD_CASE_DEFAULT, &err);
  if (U_FAILURE(err)) return std::u16string(s);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::u16string_view Trim(std::u16string_view s) {
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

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

// `name=family1,family2;name2=...`; malformed entries are skipped, and a name
// given twice keeps its first entry.
std::vector<SubstituteEntry> ParseSubstitutes(const char* env) {
  std::vector<SubstituteEntry> out;
  if (env == nullptr) return out;
  const std::u16string text = ToUtf16(env);
  for (std::u16string_view entry : Split(text, u';')) {
    const size_t eq = entry.find(u'=');
    if (eq == std::u16string_view::npos) continue;
    const std::u16string_view name = Trim(entry.substr(0, eq));
    if (name.empty()) continue;
    SubstituteEntry e{std::u16string(name), {}};
    for (std::u16string_view cand : Split(entry.substr(eq + 1), u',')) {
      cand = Trim(cand);
      if (!cand.empty()) e.candidates.emplace_back(cand);
    }
    if (e.candidates.empty()) continue;
    const bool seen = std::any_of(out.begin(), out.end(), [&](const SubstituteEntry& o) {
      return EqualsIgnoringCase(o.name, e.name);
    });
    if (!seen) out.push_back(std::move(e));
  }
  return out;
}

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

void ApplyEnvironment(Registry& r) {
  if (const char* dirs = std::getenv("CALLIGO_FONT_DIRS")) {
    std::string all(dirs);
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
  r.substitutes = ParseSubstitutes(std::getenv("CALLIGO_FONT_SUBSTITUTES"));
  const size_t fromEnv = r.substitutes.size();
  for (const SubstituteEntry& b : kBuiltInSubstitutes) {
    const bool replaced = std::any_of(r.substitutes.begin(), r.substitutes.begin() + fromEnv,
                                      [&](const SubstituteEntry& e) {
                                        return EqualsIgnoringCase(e.name, b.name);
                                      });
    if (!replaced) r.substitutes.push_back(b);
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

// The spelling of `name` among the family names of some installed font, if
// any font carries exactly that name (case ignored).
std::optional<std::string> InstalledSpelling(std::u16string_view name) {
  if (name.empty()) return std::nullopt;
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

const FamilyData* FamilyFor(Registry& r, const std::string& spelling) {
  const std::u16string name16 = ToUtf16(spelling);
  const std::u16string key = Fold(name16);
  auto it = r.byCanonical.find(key);
  if (it != r.byCanonical.end()) return it->second;
  auto data = std::make_unique<FamilyData>();
  data->name = spelling;
  data->name16 = name16;
  FamilyData* raw = data.get();
  r.families.push_back(std::move(data));
  r.byCanonical.emplace(key, raw);
  return raw;
}

bool PatternHasFamily(FcPattern* p, std::u16string_view family) {
  for (int n = 0;; ++n) {
    const char* fam = PatternString(p, FC_FAMILY, n);
    if (fam == nullptr) return false;
    if (EqualsIgnoringCase(ToUtf16(fam), family)) return true;
  }
}

// Only sfnt fonts (TrueType, OpenType, collections of them) are used; any
// other file fontconfig may list is treated as a face that failed to load.
FaceData* LoadFace(Registry& r, FcPattern* font) {
  const char* file = PatternString(font, FC_FILE, 0);
  if (file == nullptr) return nullptr;
  const int index = PatternInt(font, FC_INDEX, 0);
  const auto key = std::make_pair(std::string(file), index);
  auto it = r.faces.find(key);
  if (it != r.faces.end()) return it->second.get();

  auto face = std::make_unique<FaceData>();
  face->file = file;
  face->index = index;
  face->blob.reset(hb_blob_create_from_file_or_fail(file));
  if (face->blob) {
    face->hbFace.reset(hb_face_create(face->blob.get(), static_cast<unsigned>(index & 0xFFFF)));
  }
  if (!face->hbFace || hb_face_get_glyph_count(face->hbFace.get()) == 0) {
    // Remembered as failed, so the file is neither read again nor used: every
    // caller takes a null face as "try the next candidate".
    r.faces.emplace(key, nullptr);
    return nullptr;
  }
  const unsigned upem = hb_face_get_upem(face->hbFace.get());
  face->hbFont.reset(hb_font_create(face->hbFace.get()));
  hb_ot_font_set_funcs(face->hbFont.get());
  hb_font_set_scale(face->hbFont.get(), static_cast<int>(upem), static_cast<int>(upem));
  if ((index >> 16) > 0) hb_font_set_var_named_instance(face->hbFont.get(), static_cast<unsigned>((index >> 16) - 1));
  face->unitsPerEm = static_cast<float>(upem);
  // Ascender, descender and line gap as the font states them (hhea, or the
  // OS/2 typographic values when the font asks for those).
  hb_font_extents_t ext{};
  hb_font_get_h_extents(face->hbFont.get(), &ext);
  const float ascender = static_cast<float>(ext.ascender);
  const float descender = -static_cast<float>(ext.descender);
  float height = ascender + descender + static_cast<float>(ext.line_gap);
  if (!(height > 0)) height = ascender + descender;
  if (!(height > 0)) height = face->unitsPerEm * 1.2f;
  face->ascender = ascender > 0 ? ascender : height * 0.8f;
  face->lineHeight = height;
  // The style comes from the file. A match pattern is no witness: desktop
  // configurations rewrite its weight and slant to what was asked for when
  // they plan to synthesize it themselves (a matrix and an embolden flag
  // that nothing here reads).
  face->weight = static_cast<int>(hb_style_get_value(face->hbFont.get(), HB_STYLE_TAG_WEIGHT));
  face->italic = hb_style_get_value(face->hbFont.get(), HB_STYLE_TAG_ITALIC) != 0 ||
                 hb_style_get_value(face->hbFont.get(), HB_STYLE_TAG_SLANT_ANGLE) != 0;
  FaceData* result = face.get();
  r.faces.emplace(key, std::move(face));
  return result;
}

StyledFace Styled(FaceData* face, int32_t style) {
  StyledFace s;
  s.face = face;
  if (face != nullptr) {
    s.embolden = (style & FontStyleBold) != 0 && face->weight < kBoldWeight;
    s.oblique = (style & FontStyleItalic) != 0 && !face->italic;
  }
  return s;
}

bool HasGlyph(const FaceData& face, char32_t c) {
  hb_codepoint_t g = 0;
  return hb_font_get_nominal_glyph(face.hbFont.get(), c, &g) && g != 0;
}

void ResolveSlot(const FamilyData& family, int32_t style, StyleSlot& slot) {
  Registry& r = Reg();
  slot.resolved = true;
  FcPatternPtr pattern(FcPatternCreate());
  if (!pattern) return;
  FcPatternAddString(pattern.get(), FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(family.name.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                      (style & FontStyleBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT,
                      (style & FontStyleItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  FcPatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  FaceData* face = nullptr;
  if (match && PatternHasFamily(match.get(), family.name16)) face = LoadFace(r, match.get());
  if (face == nullptr && match) {
    // The best match did not load: the next of the family's fonts, in
    // fontconfig's order of preference, that does.
    FcFontSetPtr sorted(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    for (int i = 0; sorted && i < sorted.get()->nfont && face == nullptr; ++i) {
      FcPattern* font = sorted.get()->fonts[i];
      if (PatternHasFamily(font, family.name16)) face = LoadFace(r, font);
    }
  }
  slot.pattern = std::move(pattern);
  if (face == nullptr && style != FontStyleRegular) {
    face = PrimaryFace(family, FontStyleRegular).face;
  }
  slot.primary = Styled(face, style);
}

// The installed family of that name, when at least one of its fonts loads: a
// family whose every file is broken counts as missing.
const FamilyData* UsableFamily(Registry& r, std::u16string_view name) {
  const std::optional<std::string> spelling = InstalledSpelling(name);
  if (!spelling) return nullptr;
  const FamilyData* family = FamilyFor(r, *spelling);
  return PrimaryFace(*family, FontStyleRegular).face != nullptr ? family : nullptr;
}

}  // namespace

std::mutex& FontLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

bool EnsureStartedLocked() {
  Registry& r = Reg();
  if (r.started) return true;
  if (!FcInit()) return false;
  if (r.ft == nullptr && FT_Init_FreeType(&r.ft) != 0) {
    r.ft = nullptr;
    return false;
  }
  ApplyEnvironment(r);
  r.started = true;
  return true;
}

void ReloadFontConfiguration() {
  std::lock_guard lock(FontLock());
  Registry& r = Reg();
  if (!EnsureStartedLocked()) return;
  if (FcConfig* config = FcInitLoadConfigAndFonts()) {
    FcConfigSetCurrent(config);
    FcConfigDestroy(config);
  }
  r.byName.clear();
  r.byCanonical.clear();
  ApplyEnvironment(r);
}

const FamilyData* FindFamilyLocked(std::u16string_view name) {
  Registry& r = Reg();
  if (!EnsureStartedLocked()) return nullptr;
  name = Trim(name);
  if (name.empty()) return nullptr;
  const std::u16string key = Fold(name);
  auto it = r.byName.find(key);
  if (it != r.byName.end()) return it->second;

  const FamilyData* found = UsableFamily(r, name);
  if (found == nullptr) {
    for (const SubstituteEntry& e : r.substitutes) {
      if (!EqualsIgnoringCase(e.name, name)) continue;
      for (const std::u16string& cand : e.candidates) {
        found = UsableFamily(r, cand);
        if (found != nullptr) break;
      }
      break;
    }
  }
  r.byName.emplace(key, found);
  return found;
}

const StyledFace& PrimaryFace(const FamilyData& family, int32_t style) {
  style &= FontStyleBoldItalic;
  StyleSlot& slot = const_cast<FamilyData&>(family).slots[style];
  if (!slot.resolved) ResolveSlot(family, style, slot);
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
  if (!slot.sorted) {
    slot.sorted = true;
    if (slot.pattern) {
      FcResult result = FcResultNoMatch;
      slot.fallbacks.reset(FcFontSort(nullptr, slot.pattern.get(), FcTrue, nullptr, &result));
    }
  }
  if (slot.fallbacks) {
    FcFontSet* set = slot.fallbacks.get();
    for (int i = 0; i < set->nfont; ++i) {
      FcCharSet* chars = nullptr;
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch ||
          !FcCharSetHasChar(chars, c)) {
        continue;
      }
      FaceData* face = LoadFace(Reg(), set->fonts[i]);
      if (face != nullptr && HasGlyph(*face, c)) {
        chosen = Styled(face, style);
        break;
      }
    }
  }
  slot.byChar.emplace(c, chosen);
  return chosen;
}

namespace {

// Outlines come from HarfBuzz's glyph drawing, in font units.
void OnMove(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  auto* out = static_cast<GlyphOutline*>(data);
  out->verbs.push_back(PathVerb::Move);
  out->points.push_back({x, y});
}
void OnLine(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  auto* out = static_cast<GlyphOutline*>(data);
  out->verbs.push_back(PathVerb::Line);
  out->points.push_back({x, y});
}
void OnQuad(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y,
            void*) {
  auto* out = static_cast<GlyphOutline*>(data);
  out->verbs.push_back(PathVerb::Quad);
  out->points.push_back({cx, cy});
  out->points.push_back({x, y});
}
void OnCubic(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
             float c2y, float x, float y, void*) {
  auto* out = static_cast<GlyphOutline*>(data);
  out->verbs.push_back(PathVerb::Cubic);
  out->points.push_back({c1x, c1y});
  out->points.push_back({c2x, c2y});
  out->points.push_back({x, y});
}
void OnClose(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
  static_cast<GlyphOutline*>(data)->verbs.push_back(PathVerb::Close);
}

hb_draw_funcs_t* DrawFuncs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, OnMove, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, OnLine, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, OnQuad, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, OnCubic, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, OnClose, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

// FreeType's outline form of a glyph, at 64 × font units for precision.
// Each contour is implicitly closed; a closing point equal to the start is
// left out.
bool ToFtOutline(FT_Library lib, const GlyphOutline& in, FT_Outline* out) {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  auto add = [&](PointF p, char tag) {
    points.push_back({static_cast<FT_Pos>(std::lround(p.x * 64)),
                      static_cast<FT_Pos>(std::lround(p.y * 64))});
    tags.push_back(tag);
  };
  size_t contourStart = 0;
  auto endContour = [&] {
    if (points.size() > contourStart + 1 && points.back().x == points[contourStart].x &&
        points.back().y == points[contourStart].y && tags.back() == FT_CURVE_TAG_ON) {
      points.pop_back();
      tags.pop_back();
    }
    if (points.size() > contourStart) ends.push_back(static_cast<short>(points.size() - 1));
    contourStart = points.size();
  };
  const PointF* p = in.points.data();
  for (PathVerb verb : in.verbs) {
    switch (verb) {
      case PathVerb::Move:
        endContour();
        add(p[0], FT_CURVE_TAG_ON);
        p += 1;
        break;
      case PathVerb::Line:
        add(p[0], FT_CURVE_TAG_ON);
        p += 1;
        break;
      case PathVerb::Quad:
        add(p[0], FT_CURVE_TAG_CONIC);
        add(p[1], FT_CURVE_TAG_ON);
        p += 2;
        break;
      case PathVerb::Cubic:
        add(p[0], FT_CURVE_TAG_CUBIC);
        add(p[1], FT_CURVE_TAG_CUBIC);
        add(p[2], FT_CURVE_TAG_ON);
        p += 3;
        break;
      case PathVerb::Close:
        endContour();
        break;
    }
  }
  endContour();
  if (points.empty() || points.size() > 32767 || ends.size() > 32767) return false;
  if (FT_Outline_New(lib, static_cast<FT_UInt>(points.size()), static_cast<FT_Int>(ends.size()),
                     out) != 0) {
    return false;
  }
  std::copy(points.begin(), points.end(), out->points);
  std::copy(tags.begin(), tags.end(), out->tags);
  std::copy(ends.begin(), ends.end(), out->contours);
  return true;
}

struct DecomposeState {
  GlyphOutline* out;
  bool open = false;
};

PointF Unit(const FT_Vector* v) {
  return {static_cast<float>(v->x) / 64.0f, static_cast<float>(v->y) / 64.0f};
}

int OnFtMove(const FT_Vector* to, void* user) {
  auto* s = static_cast<DecomposeState*>(user);
  if (s->open) s->out->verbs.push_back(PathVerb::Close);
  s->out->verbs.push_back(PathVerb::Move);
  s->out->points.push_back(Unit(to));
  s->open = true;
  return 0;
}
int OnFtLine(const FT_Vector* to, void* user) {
  auto* s = static_cast<DecomposeState*>(user);
  s->out->verbs.push_back(PathVerb::Line);
  s->out->points.push_back(Unit(to));
  return 0;
}
int OnFtConic(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* s = static_cast<DecomposeState*>(user);
  s->out->verbs.push_back(PathVerb::Quad);
  s->out->points.push_back(Unit(c));
  s->out->points.push_back(Unit(to));
  return 0;
}
int OnFtCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* s = static_cast<DecomposeState*>(user);
  s->out->verbs.push_back(PathVerb::Cubic);
  s->out->points.push_back(Unit(c1));
  s->out->points.push_back(Unit(c2));
  s->out->points.push_back(Unit(to));
  return 0;
}

// Synthetic bold: FreeType widens every stroke of the outline by `strength`
// (growing it to the right and up); shifting back by half keeps the thicker
// glyph centred where the regular one was.
void Embolden(FT_Library lib, float unitsPerEm, GlyphOutline* glyph) {
  FT_Outline outline{};
  if (!ToFtOutline(lib, *glyph, &outline)) return;
  const auto strength = static_cast<FT_Pos>(std::lround(unitsPerEm * 64.0 * kEmboldenPerEm));
  GlyphOutline bold;
  if (FT_Outline_EmboldenXY(&outline, strength, strength) == 0) {
    FT_Outline_Translate(&outline, -strength / 2, -strength / 2);
    FT_Outline_Funcs funcs{};
    funcs.move_to = OnFtMove;
    funcs.line_to = OnFtLine;
    funcs.conic_to = OnFtConic;
    funcs.cubic_to = OnFtCubic;
    DecomposeState state{&bold};
    if (FT_Outline_Decompose(&outline, &funcs, &state) == 0) {
      if (state.open) bold.verbs.push_back(PathVerb::Close);
      *glyph = std::move(bold);
    }
  }
  FT_Outline_Done(lib, &outline);
}

void DrawGlyph(hb_font_t* font, uint32_t glyph, GlyphOutline* out) {
#if HB_VERSION_ATLEAST(7, 0, 0)
  hb_font_draw_glyph(font, glyph, DrawFuncs(), out);
#else
  hb_font_get_glyph_shape(font, glyph, DrawFuncs(), out);
#endif
}

}  // namespace

// Unhinted outlines in font units, as the font defines them.
const GlyphOutline& OutlineOf(FaceData& face, uint32_t glyph, bool embolden) {
  const uint32_t key = (glyph << 1) | (embolden ? 1u : 0u);
  auto it = face.outlines.find(key);
  if (it != face.outlines.end()) return it->second;
  GlyphOutline out;
  if (embolden) {
    out = OutlineOf(face, glyph, false);
    Embolden(Reg().ft, face.unitsPerEm, &out);
  } else {
    DrawGlyph(face.hbFont.get(), glyph, &out);
  }
  return face.outlines.emplace(key, std::move(out)).first->second;
}

std::vector<std::u16string> ListFamiliesLocked() {
  std::vector<std::u16string> out;
  if (!EnsureStartedLocked()) return out;
  FcPatternPtr pattern(FcPatternCreate());
  FcObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr)));
  FcFontSetPtr fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return out;
  std::unordered_map<std::u16string, bool> seen;
  for (int i = 0; i < fonts.get()->nfont; ++i) {
    for (int n = 0;; ++n) {
      const char* fam = PatternString(fonts.get()->fonts[i], FC_FAMILY, n);
      if (fam == nullptr) break;
      std::u16string name = ToUtf16(fam);
      if (seen.emplace(Fold(name), true).second) out.push_back(std::move(name));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<FamilySubstitute> SubstitutesLocked() {
  std::vector<FamilySubstitute> out;
  if (!EnsureStartedLocked()) return out;
  for (const SubstituteEntry& e : Reg().substitutes) {
    FamilySubstitute s{e.name, e.candidates, {}};
    for (const std::u16string& cand : e.candidates) {
      if (const FamilyData* family = UsableFamily(Reg(), cand)) {
        s.resolved = family->name16;
        break;
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::string ToUtf8(std::u16string_view s) {
  std::string out(s.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, s.data(),
                     static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

std::u16string ToUtf16(std::string_view s) {
  std::u16string out(s.size(), u'\0');
  int32_t length = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, s.data(),
                       static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  UErrorCode err = U_ZERO_ERROR;
  return u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                          static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &err) == 0 &&
         U_SUCCESS(err);
}

}  // namespace calligo::platform::detail
