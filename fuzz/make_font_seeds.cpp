// calligo-font-seeds DIR: writes the seed corpus of the font fuzz target.
// Each pinned test font is cut down to the glyphs of a short mixed text (a
// few kilobytes instead of megabytes, so that mutations run quickly) and
// written intact, truncated, and with a few bits flipped. The seeds are made
// at run time from the installed fonts rather than kept in the repository.

#include <hb-subset.h>
#include <hb.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Source {
  const char* name;
  const char* file;
  unsigned index;
};

// TrueType outlines (upright, italic, bold), and CFF outlines with vertical
// alternates in a collection.
const Source kSources[] = {
    {"dejavu-sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
    {"dejavu-mono-bold", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", 0},
    {"liberation-serif-italic", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf", 0},
    {"noto-sans-cjk", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0},
    {"noto-serif-cjk-bold", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 2},
};

// The characters the fuzz entry lays out, plus a few more.
const char32_t kKeep[] = {U'A', U'g', U'f', U'i', U' ', U'I', U'|', 0x0301, 0xFB01,
                          U'字', U'，', U'。', 0x2000B, U'文', U'（'};

std::vector<uint8_t> Subset(const Source& source) {
  std::vector<uint8_t> out;
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(source.file);
  if (blob == nullptr) return out;
  hb_face_t* face = hb_face_create(blob, source.index);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input != nullptr) {
    hb_set_t* unicodes = hb_subset_input_unicode_set(input);
    for (char32_t c : kKeep) hb_set_add(unicodes, c);
    if (hb_face_t* subset = hb_subset_or_fail(face, input)) {
      hb_blob_t* bytes = hb_face_reference_blob(subset);
      unsigned length = 0;
      const char* data = hb_blob_get_data(bytes, &length);
      out.assign(data, data + length);
      hb_blob_destroy(bytes);
      hb_face_destroy(subset);
    }
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return out;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: calligo-font-seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::mt19937 random(1);  // the same seeds on every run
  int written = 0;
  for (const Source& source : kSources) {
    const std::vector<uint8_t> font = Subset(source);
    if (font.empty()) {
      std::fprintf(stderr, "calligo-font-seeds: cannot subset %s\n", source.file);
      return 1;
    }
    const std::string base = dir + "/" + source.name;
    bool ok = Write(base + ".otf", font);
    for (int tenths : {1, 5, 9}) {
      ok = ok && Write(base + "-cut" + std::to_string(tenths) + ".otf",
                       std::vector<uint8_t>(font.begin(), font.begin() + font.size() * tenths / 10));
    }
    for (int flip = 0; flip < 4; ++flip) {
      std::vector<uint8_t> bent = font;
      for (int bit = 0; bit < 8; ++bit) {
        bent[random() % bent.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
      }
      ok = ok && Write(base + "-flip" + std::to_string(flip) + ".otf", bent);
    }
    if (!ok) {
      std::fprintf(stderr, "calligo-font-seeds: cannot write to %s\n", dir.c_str());
      return 1;
    }
    written += 8;
  }
  std::printf("%d font seeds in %s\n", written, dir.c_str());
  return 0;
}
