// The PNG writer checked by an independent reader: libpng decodes every file
// to exactly the pixels written, each chunk's CRC is recomputed with zlib, and
// the chunks come in the order PNG requires.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pixel_view.h"
#include "png_writer.h"
#include "support/seed.h"

namespace calligo::pictures {
namespace {

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> argb;  // straight 0xAARRGGBB, rows without padding
};

// libpng's reading of the file, as straight 0xAARRGGBB; empty on any error
// (a bad CRC included: libpng refuses critical chunks whose CRC is wrong).
struct Decoded {
  bool ok = false;
  Picture picture;
};

struct Source {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

Decoded Decode(const std::vector<uint8_t>& bytes) {
  Decoded d;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Source source{&bytes, 0};
  std::vector<uint8_t> rgba;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Decoded{};
  }
  png_set_read_fn(png, &source, [](png_structp p, png_bytep out, size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(p));
    if (s->at + n > s->bytes->size()) png_error(p, "read past the end");
    std::memcpy(out, s->bytes->data() + s->at, n);
    s->at += n;
  });
  png_read_info(png, info);
  const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  EXPECT_EQ(png_get_bit_depth(png, info), 8);
  EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGBA);
  rgba.resize(static_cast<size_t>(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) rows.push_back(rgba.data() + static_cast<size_t>(y) * width * 4);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  d.ok = true;
  d.picture.width = static_cast<int32_t>(width);
  d.picture.height = static_cast<int32_t>(height);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    d.picture.argb.push_back(static_cast<uint32_t>(rgba[i + 3]) << 24 | static_cast<uint32_t>(rgba[i]) << 16 |
                             static_cast<uint32_t>(rgba[i + 1]) << 8 | rgba[i + 2]);
  }
  return d;
}

uint32_t Big32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The chunk types in order, each CRC checked with zlib; "" on a broken file.
std::string ChunkOrder(const std::vector<uint8_t>& bytes, std::string& problem) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
    problem = "no PNG signature";
    return "";
  }
  std::string order;
  size_t at = 8;
  while (at < bytes.size()) {
    if (at + 12 > bytes.size()) {
      problem = "a chunk runs past the end";
      return "";
    }
    const uint32_t length = Big32(bytes.data() + at);
    if (at + 12 + length > bytes.size()) {
      problem = "a chunk's data runs past the end";
      return "";
    }
    const std::string type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    const uLong crc = crc32(0, bytes.data() + at + 4, 4 + length);
    if (crc != Big32(bytes.data() + at + 8 + length)) problem += "bad CRC in " + type + "; ";
    order += (order.empty() ? "" : " ") + type;
    at += 12 + length;
  }
  return order;
}

// Pictures whose filters and edges matter: one pixel, one row, one column,
// colour under transparent pixels, smooth gradients (where the Up, Average and
// Paeth filters win) and noise (where none does).
Picture Make(const std::string& kind, int32_t width, int32_t height, uint32_t seed) {
  Picture p{width, height, {}};
  std::mt19937 random(seed);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint32_t v;
      if (kind == "noise") {
        v = random();
      } else if (kind == "gradient") {
        v = 0xFF000000u | static_cast<uint32_t>(x * 255 / std::max(1, width - 1)) << 16 |
            static_cast<uint32_t>(y * 255 / std::max(1, height - 1)) << 8 | static_cast<uint32_t>((x + y) & 0xFF);
      } else {  // "caption": transparent white around a shape with soft edges
        const int32_t dx = x - width / 2, dy = y - height / 2;
        const int32_t d = dx * dx + dy * dy, r = std::min(width, height) * std::min(width, height) / 8;
        const uint32_t alpha = d < r ? 255u : d < 2 * r ? static_cast<uint32_t>(255 * (2 * r - d) / r) : 0u;
        v = alpha == 0 ? 0x00FFFFFFu : alpha << 24 | 0x00C02010u;
      }
      p.argb.push_back(v);
    }
  }
  return p;
}

TEST(PngWriter, LibpngReadsBackExactlyWhatWasWrittenAtEveryLevel) {
  const uint32_t seed = calligo::testing::TestSeed();
  const struct {
    const char* kind;
    int32_t width, height;
  } pictures[] = {{"noise", 1, 1}, {"noise", 37, 1}, {"noise", 1, 23}, {"noise", 61, 17},
                  {"gradient", 300, 40}, {"caption", 120, 50}, {"caption", 5, 3}};
  PngWriter writer;  // one writer for every picture: its buffers are reused
  std::vector<uint8_t> bytes;
  for (const auto& c : pictures) {
    const Picture picture = Make(c.kind, c.width, c.height, seed);
    for (const PixelOrder order : {PixelOrder::Argb32, PixelOrder::Rgba}) {
      std::vector<uint8_t> stored(picture.argb.size() * 4);
      for (int32_t y = 0; y < picture.height; ++y) {
        const PixelView argbRow{reinterpret_cast<const uint8_t*>(picture.argb.data()), picture.width,
                                picture.height, static_cast<size_t>(picture.width) * 4, PixelOrder::Argb32};
        uint8_t* row = stored.data() + static_cast<size_t>(y) * picture.width * 4;
        if (order == PixelOrder::Rgba) {
          RowAsRgba(argbRow, y, row);
        } else {
          std::memcpy(row, picture.argb.data() + static_cast<size_t>(y) * picture.width, picture.width * 4);
        }
      }
      const PixelView view{stored.data(), picture.width, picture.height, static_cast<size_t>(picture.width) * 4,
                           order};
      for (const int level : {0, kPngFastLevel, 2, 3, kPngDefaultLevel, kPngMaxLevel}) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (order == PixelOrder::Rgba ? " rgba" : " argb") + " level " + std::to_string(level));
        std::string why;
        ASSERT_TRUE(writer.Encode(view, level, bytes, why)) << why;
        std::string problem;
        EXPECT_EQ(ChunkOrder(bytes, problem), "IHDR sRGB IDAT IEND");
        EXPECT_EQ(problem, "");
        const Decoded decoded = Decode(bytes);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.picture.width, picture.width);
        EXPECT_EQ(decoded.picture.height, picture.height);
        EXPECT_TRUE(decoded.picture.argb == picture.argb);
      }
    }
  }
}

TEST(PngWriter, PaddedRowsAndRefusals) {
  // Rows with padding behind them: the padding is not part of the picture.
  const int32_t width = 3, height = 2;
  const size_t stride = 4 * width + 8;
  std::vector<uint8_t> padded(stride * height, 0xEE);
  std::vector<uint32_t> expected;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t v = 0x80000000u | static_cast<uint32_t>(y * width + x);
      std::memcpy(padded.data() + y * stride + 4 * x, &v, 4);
      expected.push_back(v);
    }
  }
  PngWriter writer;
  std::vector<uint8_t> bytes;
  std::string why;
  ASSERT_TRUE(writer.Encode(PixelView{padded.data(), width, height, stride, PixelOrder::Argb32}, 6, bytes, why));
  EXPECT_TRUE(Decode(bytes).picture.argb == expected);

  const struct {
    PixelView view;
    int level;
    const char* why;
  } refused[] = {
      {PixelView{padded.data(), 0, 2, stride, PixelOrder::Argb32}, 6, "no pixels"},
      {PixelView{nullptr, 3, 2, stride, PixelOrder::Argb32}, 6, "no pixels"},
      {PixelView{padded.data(), width, height, stride, PixelOrder::Argb32}, 13, "outside 0 ... 12"},
      {PixelView{padded.data(), width, height, stride, PixelOrder::Argb32}, -1, "outside 0 ... 12"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.why);
    why.clear();
    EXPECT_FALSE(writer.Encode(r.view, r.level, bytes, why));
    EXPECT_NE(why.find(r.why), std::string::npos) << why;
    EXPECT_TRUE(bytes.empty());
  }
}

}  // namespace
}  // namespace calligo::pictures
