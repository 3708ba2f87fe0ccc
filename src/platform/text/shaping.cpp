// Itemizing and shaping one paragraph.
//
// Every code point gets a bidi level (from the paragraph's bidi run), a
// script and a face. Characters of the Common and Inherited scripts (spaces,
// punctuation, digits, combining marks) take the script of the text around
// them, the one before them first, so that "abc, def" stays one Latin item.
// Marks, joiners and variation selectors stay in the face of the character
// they belong to, and so does common punctuation that face can draw, so that
// a cluster is never torn between two faces and kerning reaches across
// spaces. A change of level, script or face starts a new item; each item is
// shaped with the whole paragraph as context, so joining scripts see their
// neighbours across item edges.

#include "platform/text/shaping.h"
#include "platform/text/glyph_coverage.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>

#include "calligo/utf16.h"

namespace calligo::platform::detail {
namespace {

hb_buffer_t* ItemBuffer() {
  static HbBufferPtr* buffer = new HbBufferPtr(hb_buffer_create());
  return buffer->get();
}

struct CharInfo {
  int32_t start = 0;
  int32_t length = 1;
  char32_t c = 0;
  UScriptCode script = USCRIPT_COMMON;
  StyledFace face;
  uint8_t level = 0;
};

bool IsRealScript(UScriptCode s) {
  return s != USCRIPT_COMMON && s != USCRIPT_INHERITED && s != USCRIPT_UNKNOWN &&
         s != USCRIPT_INVALID_CODE;
}

// Belongs to the character before it: combining marks, joiners, variation
// selectors and other default-ignorable code points.
bool ClingsToPrevious(char32_t c) {
  const auto cat = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
  return cat == U_NON_SPACING_MARK || cat == U_ENCLOSING_MARK || cat == U_COMBINING_SPACING_MARK ||
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_VARIATION_SELECTOR);
}

hb_script_t ToHbScript(UScriptCode s) {
  if (!IsRealScript(s)) return HB_SCRIPT_INVALID;
  const char* name = uscript_getShortName(s);
  return name != nullptr ? hb_script_from_string(name, -1) : HB_SCRIPT_INVALID;
}

std::vector<CharInfo> Classify(std::u16string_view text, const ShapingOptions& options,
                               const BidiParagraph& bidi) {
  std::vector<CharInfo> chars;
  const auto n = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < n;) {
    CharInfo ch;
    ch.start = i;
    const auto c = static_cast<UChar32>(utf16::CodePointAt(text, static_cast<size_t>(i)));
    i += static_cast<int32_t>(utf16::UnitsAt(text, static_cast<size_t>(i)));
    ch.length = i - ch.start;
    ch.c = static_cast<char32_t>(c);
    UErrorCode err = U_ZERO_ERROR;
    ch.script = uscript_getScript(c, &err);
    if (U_FAILURE(err)) ch.script = USCRIPT_COMMON;
    ch.level = bidi.Level(ch.start);
    const bool hasPrevious = !chars.empty();
    if (hasPrevious && ClingsToPrevious(ch.c)) {
      ch.face = chars.back().face;
    } else if (hasPrevious && !IsRealScript(ch.script) &&
               HasGlyph(*chars.back().face.face, ch.c)) {
      ch.face = chars.back().face;
    } else {
      ch.face = FaceForChar(*options.family, options.style, ch.c);
    }
    chars.push_back(ch);
  }
  // Common and Inherited characters take the script before them, or the
  // first one after them at the start of the paragraph.
  UScriptCode last = USCRIPT_COMMON;
  for (CharInfo& ch : chars) {
    if (IsRealScript(ch.script)) {
      last = ch.script;
    } else {
      ch.script = last;
    }
  }
  UScriptCode next = USCRIPT_COMMON;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
    if (IsRealScript(it->script)) {
      next = it->script;
    } else {
      it->script = next;
    }
  }
  return chars;
}

}  // namespace

std::vector<hb_feature_t> ParseFeatures(std::string_view list) {
  std::vector<hb_feature_t> features;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view item = list.substr(pos, comma - pos);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    hb_feature_t f;
    if (!item.empty() && item.size() < 64 &&
        hb_feature_from_string(item.data(), static_cast<int>(item.size()), &f)) {
      features.push_back(f);
    }
    pos = comma + 1;
  }
  return features;
}

void ShapeParagraph(std::u16string_view text, const ShapingOptions& options,
                    ShapedParagraph* out) {
  const auto n = static_cast<int32_t>(text.size());
  out->text = text;
  out->items.clear();
  out->glyphs.clear();
  out->missing.clear();
  out->advance.assign(text.size(), 0.0f);
  out->clusterStart.assign(text.size(), false);
  out->bidi.Set(text);
  if (n == 0) return;

  const std::vector<CharInfo> chars = Classify(text, options, out->bidi);

  std::vector<hb_feature_t> features;
  if (options.spaced) features = ParseFeatures("-liga,-dlig");
  const std::vector<hb_feature_t> asked = ParseFeatures(options.features);
  features.insert(features.end(), asked.begin(), asked.end());
  const hb_language_t language =
      options.language.empty()
          ? HB_LANGUAGE_INVALID
          : hb_language_from_string(options.language.c_str(),
                                    static_cast<int>(options.language.size()));

  hb_buffer_t* buf = ItemBuffer();
  size_t k = 0;
  while (k < chars.size()) {
    const CharInfo& first = chars[k];
    size_t e = k + 1;
    while (e < chars.size() && chars[e].level == first.level && chars[e].script == first.script &&
           chars[e].face == first.face) {
      ++e;
    }
    ShapedItem item;
    item.start = first.start;
    item.end = chars[e - 1].start + chars[e - 1].length;
    item.rightToLeft = (first.level & 1) != 0;
    item.glyphBegin = out->glyphs.size();

    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()), n,
                        static_cast<unsigned>(item.start), item.end - item.start);
    hb_buffer_set_direction(buf, item.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    const hb_script_t script = ToHbScript(first.script);
    if (script != HB_SCRIPT_INVALID) hb_buffer_set_script(buf, script);
    if (language != HB_LANGUAGE_INVALID) hb_buffer_set_language(buf, language);
    hb_buffer_guess_segment_properties(buf);
    FaceData* face = first.face.face;
    hb_shape(face->hbFont.get(), buf, features.data(), static_cast<unsigned>(features.size()));

    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    const float scale = options.emSize / face->unitsPerEm;
    for (unsigned g = 0; g < count; ++g) {
      ShapedGlyph sg;
      sg.cluster = static_cast<int32_t>(info[g].cluster);
      sg.face = face;
      sg.glyph = info[g].codepoint;
      sg.embolden = first.face.embolden;
      sg.oblique = first.face.oblique;
      sg.advance = static_cast<float>(pos[g].x_advance) * scale;
      sg.offX = static_cast<float>(pos[g].x_offset) * scale;
      sg.offY = static_cast<float>(pos[g].y_offset) * scale;
      sg.scale = scale;
      if (sg.cluster < item.start || sg.cluster >= item.end) continue;
      out->advance[static_cast<size_t>(sg.cluster)] += sg.advance;
      out->clusterStart[static_cast<size_t>(sg.cluster)] = true;
      if (sg.glyph == 0) {
        const char32_t cp = utf16::CodePointAt(text, static_cast<size_t>(sg.cluster));
        if (!NeedsNoGlyph(cp) &&
            std::find(out->missing.begin(), out->missing.end(), cp) == out->missing.end()) {
          out->missing.push_back(cp);
        }
      }
      out->glyphs.push_back(sg);
    }
    item.glyphEnd = out->glyphs.size();
    out->items.push_back(item);
    k = e;
  }
}

}  // namespace calligo::platform::detail
