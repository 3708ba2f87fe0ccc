// libass_peer TEXT_FILE OUT.raw: the end-to-end table's subtitle-renderer peer.
// Draws the benchmark picture (the text in Noto Sans CJK SC at a 100 px em,
// red face, a 6.67 px black stroke centred on the outline, a half-transparent
// black shadow 6.67 px away at 45 degrees blurred with sigma 2.5) as ASS
// events, composites the images into an RGBA canvas of the ink box plus the
// margin, and writes the canvas as raw straight-alpha RGBA. Prints
// "WIDTH HEIGHT". Fonts come from fontconfig, as for the host.
//
// The mapping onto ASS:
// - libass sizes a font by the hhea ascender - descender, 1448 units of 1000
//   for Noto Sans CJK, so \fs144.8 gives a 100 px em;
// - \bord is a border outside the outline: 3.335 px for a centred 6.67 px pen;
// - libass 0.17's \blur b is a Gaussian of sigma 0.849 b: 2.944 for sigma 2.5;
// - two events: layer 0 draws only the shadow (the face at alpha 1/255, since
//   a fully transparent face would be cut out of the shadow), layer 1 the
//   sharp face and border (one event would blur the border with the shadow).

#include <ass/ass.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kMargin = 12.5;           // half the request's margin of 25, each side
constexpr double kShadowOffset = 4.71405;  // 6.667 px at 45 degrees, in x and in y
constexpr int kOrigin = 200;               // where the text starts in the ASS frame

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Line breaks become ASS's \N; the benchmark texts hold no braces.
std::string AssText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\n') {
      if (i + 1 < text.size()) out += "\\N";
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: libass_peer TEXT_FILE OUT.raw\n");
    return 2;
  }
  const std::string text = AssText(ReadFile(argv[1]));
  // A frame with room for the longest benchmark text.
  size_t lines = 1, longest = 0, run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\N") == 0) {
      ++lines;
      run = 0;
      ++i;
      continue;
    }
    longest = std::max(longest, ++run);
  }
  const int frameW = 2 * kOrigin + static_cast<int>(longest) * 110;
  const int frameH = 2 * kOrigin + static_cast<int>(lines) * 160;

  ASS_Library* library = ass_library_init();
  if (library != nullptr) {
    ass_set_message_cb(library, [](int, const char*, va_list, void*) {}, nullptr);
  }
  ASS_Renderer* renderer = library ? ass_renderer_init(library) : nullptr;
  if (renderer == nullptr) {
    std::fprintf(stderr, "libass_peer: libass did not start\n");
    return 1;
  }
  ass_set_frame_size(renderer, frameW, frameH);
  ass_set_storage_size(renderer, frameW, frameH);
  ass_set_fonts(renderer, nullptr, "Noto Sans CJK SC", ASS_FONTPROVIDER_FONTCONFIG, nullptr, 1);

  char pos[64], shadow[96];
  std::snprintf(pos, sizeof pos, "\\pos(%d,%d)", kOrigin, kOrigin);
  std::snprintf(shadow, sizeof shadow, "\\xshad%.4f\\yshad%.4f", kShadowOffset, kShadowOffset);
  std::string script =
      "[Script Info]\nScriptType: v4.00+\nWrapStyle: 2\nScaledBorderAndShadow: yes\n"
      "PlayResX: " + std::to_string(frameW) + "\nPlayResY: " + std::to_string(frameH) +
      "\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
      "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
      "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
      "Style: Text,Noto Sans CJK SC,144.8,&H000000FF,&H000000FF,&H00000000,&H7F000000,0,0,0,0,"
      "100,100,0,0,1,0,0,7,0,0,0,1\n\n[Events]\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
  // Layer 0: the blurred shadow (black at alpha 0x80) under a face of alpha 1/255.
  script += "Dialogue: 0,0:00:00.00,0:00:10.00,Text,,0,0,0,,{\\an7" + std::string(pos) +
            "\\bord0" + shadow + "\\4c&H000000&\\4a&H7F&\\1a&HFE&\\blur2.944}" + text + "\n";
  // Layer 1: the sharp red face and its black border.
  script += "Dialogue: 1,0:00:00.00,0:00:10.00,Text,,0,0,0,,{\\an7" + std::string(pos) +
            "\\bord3.335\\3c&H000000&\\shad0\\blur0}" + text + "\n";

  ASS_Track* track = ass_read_memory(library, script.data(), script.size(), nullptr);
  if (track == nullptr) {
    std::fprintf(stderr, "libass_peer: the script was refused\n");
    return 1;
  }
  int change = 0;
  ASS_Image* images = ass_render_frame(renderer, track, 0, &change);

  // The ink box of every image, plus the margin.
  int x0 = frameW, y0 = frameH, x1 = 0, y1 = 0;
  for (ASS_Image* im = images; im != nullptr; im = im->next) {
    if (im->w <= 0 || im->h <= 0) continue;
    x0 = std::min(x0, im->dst_x);
    y0 = std::min(y0, im->dst_y);
    x1 = std::max(x1, im->dst_x + im->w);
    y1 = std::max(y1, im->dst_y + im->h);
  }
  if (x1 <= x0 || y1 <= y0) {
    std::fprintf(stderr, "libass_peer: nothing was drawn\n");
    return 1;
  }
  const int margin = static_cast<int>(std::ceil(kMargin));
  const int left = x0 - margin, top = y0 - margin;
  const int width = x1 - x0 + 2 * margin, height = y1 - y0 + 2 * margin;

  // Source-over in premultiplied 8-bit, back to front as libass lists them.
  std::vector<uint32_t> canvas(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (ASS_Image* im = images; im != nullptr; im = im->next) {
    const uint32_t r = im->color >> 24, g = (im->color >> 16) & 255, b = (im->color >> 8) & 255;
    const uint32_t opacity = 255 - (im->color & 255);
    for (int y = 0; y < im->h; ++y) {
      const uint8_t* src = im->bitmap + static_cast<size_t>(y) * static_cast<size_t>(im->stride);
      uint32_t* dst = canvas.data() + static_cast<size_t>(im->dst_y - top + y) * width +
                      (im->dst_x - left);
      for (int x = 0; x < im->w; ++x) {
        const uint32_t a = (src[x] * opacity + 127) / 255;
        if (a == 0) continue;
        const uint32_t d = dst[x], keep = 255 - a;
        const auto mix = [&](uint32_t s, int shift) {
          return (s * a + ((d >> shift) & 255) * keep + 127) / 255;
        };
        dst[x] = mix(r, 0) | mix(g, 8) << 8 | mix(b, 16) << 16 | (a + ((d >> 24) * keep + 127) / 255) << 24;
      }
    }
  }
  // Straight alpha, bytes R G B A.
  std::vector<uint8_t> out(canvas.size() * 4);
  for (size_t i = 0; i < canvas.size(); ++i) {
    const uint32_t p = canvas[i], a = p >> 24;
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = (p >> (8 * c)) & 255;
      out[4 * i + c] = static_cast<uint8_t>(a == 0 ? 0 : std::min<uint32_t>(255, (v * 255 + a / 2) / a));
    }
    out[4 * i + 3] = static_cast<uint8_t>(a);
  }
  std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                                 static_cast<std::streamsize>(out.size()));
  std::printf("%d %d\n", width, height);

  ass_free_track(track);
  ass_renderer_done(renderer);
  ass_library_done(library);
  return 0;
}
