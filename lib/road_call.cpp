#include "road_call.h"

#include <cstdio>

#include "calligo/text_codec.h"
#include "calligo/utf16.h"
#include "render/request_road.h"

namespace calligo {

std::optional<client::Image> PaintRecords(const RequestRecords& records, int64_t maxPixels,
                                          RenderWarnings* warnings) {
  client::Image image;
  RoadWarnings noticed;
  const bool painted = PaintRequest(
      RoadOf(records), maxPixels,
      [&](int32_t width, int32_t height) {
        image.width = width;
        image.height = height;
        image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        return PixelTarget{reinterpret_cast<uint8_t*>(image.pixels.data()),
                           static_cast<size_t>(width) * 4, PixelForm::kStraight};
      },
      &noticed);
  if (warnings != nullptr) AddMissingGlyphWarnings(noticed.missing, noticed.family, *warnings);
  if (!painted) return std::nullopt;
  return image;
}

void AddMissingGlyphWarnings(const std::vector<char32_t>& missing, std::u16string_view family,
                             RenderWarnings& warnings) {
  for (const char32_t c : missing) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    std::u16string ch;
    utf16::Append(ch, c);
    warnings.push_back(
        {std::string(kWarningMissingGlyph),
         "no font has " + std::string(code) + " \"" + Utf16ToUtf8(ch) + "\" (tried \"" +
             Utf16ToUtf8(family) +
             "\" and its fallback fonts); the picture shows the missing-glyph mark or nothing "
             "in its place"});
  }
}

}  // namespace calligo
