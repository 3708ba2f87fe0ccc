// The least a font-drawing process can do: start, initialise fontconfig, find
// the family, open the matched face with FreeType, exit. The end-to-end table
// times calligo-host against this program, so the host's own work is what
// remains above it.
//
//   floor [FAMILY [-v]]   FAMILY defaults to "Noto Sans CJK SC"; -v prints
//                         the file and face index opened
//
// Exits 0 when the face opened, 1 otherwise.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  const char* family = argc > 1 ? argv[1] : "Noto Sans CJK SC";
  if (!FcInit()) return 1;

  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return 1;

  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return 1;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);

  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int status = 1;
  if (FT_Init_FreeType(&library) == 0 &&
      FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) == 0 &&
      face->num_glyphs > 0) {
    status = 0;
  }
  if (argc > 2 && std::string_view(argv[2]) == "-v") std::printf("%s:%d %ld glyphs\n", file, index, face ? face->num_glyphs : 0L);
  if (face != nullptr) FT_Done_Face(face);
  if (library != nullptr) FT_Done_FreeType(library);
  FcPatternDestroy(match);
  return status;
}
