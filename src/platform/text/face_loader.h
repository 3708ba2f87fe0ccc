#pragma once
// Faces loaded from font files, and the unhinted outlines of their glyphs.
//
// A face is read through HarfBuzz alone: shaping, metrics and outlines all
// come from the one mapping of the file. Loaded faces live until the process
// ends (the layout and the families point at them).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/geometry.h"
#include "platform/path.h"
#include "platform/text/handles.h"

namespace calligo::platform::detail {

// One glyph's outline in font units, y up, as the face draws it (emboldened
// when asked), ready to be transformed into a path.
struct GlyphOutline {
  std::vector<PathVerb> verbs;
  std::vector<PointF> points;
};

struct FaceData {
  std::string file;
  int index = 0;  // face in a collection (low 16 bits), named instance + 1 (high bits)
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

// The face `index` of a font file, loaded once per process. Null when the
// file is not a font HarfBuzz can shape with (no glyphs): such a file is
// remembered as failed, never read again and never used.
FaceData* LoadFace(const std::string& file, int index);

// A face made from font bytes already in memory (the blob is referenced, not
// copied); null when they hold no usable face. Not remembered anywhere.
std::unique_ptr<FaceData> FaceFromBlob(hb_blob_t* blob, int index);

bool HasGlyph(const FaceData& face, char32_t c);

// The cached outline of a glyph, emboldened when asked. FontLock held.
const GlyphOutline& OutlineOf(FaceData& face, uint32_t glyph, bool embolden);

}  // namespace calligo::platform::detail
