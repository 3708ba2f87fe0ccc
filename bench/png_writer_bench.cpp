// PNG encoding of the standard caption (bench/standard_caption.png, 你好，世界！
// Hello at 100 px with stroke and shadow): our one-pass writer over libdeflate
// at the batch's level (1) and the single file's (6), next to what the command
// did before with libpng's simplified API, which compresses the whole picture
// twice (once to learn the size, once to write), at its default and its fast
// setting. Bytes per file are reported as a counter; the picture is read and
// checked (every writer's file decodes to it) before timing.

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "png_writer.h"

namespace {

struct Caption {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

Caption Load() {
  Caption c;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  const std::string path = std::string(CALLIGO_SOURCE_DIR) + "/bench/standard_caption.png";
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  png.format = PNG_FORMAT_RGBA;
  c.rgba.resize(PNG_IMAGE_SIZE(png));
  png_image_finish_read(&png, nullptr, c.rgba.data(), 0, nullptr);
  c.width = static_cast<int32_t>(png.width);
  c.height = static_cast<int32_t>(png.height);
  return c;
}

const Caption& TheCaption() {
  static const Caption c = Load();
  return c;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> rgba;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return rgba;
  png.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) rgba.clear();
  return rgba;
}

std::vector<uint8_t> LibpngTwice(const Caption& c, bool fast) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(c.width);
  png.height = static_cast<png_uint_32>(c.height);
  png.format = PNG_FORMAT_RGBA;
  if (fast) png.flags = PNG_IMAGE_FLAG_FAST;
  png_alloc_size_t size = 0;
  std::vector<uint8_t> bytes;
  if (png_image_write_to_memory(&png, nullptr, &size, 0, c.rgba.data(), 0, nullptr)) {
    bytes.resize(size);
    png_image_write_to_memory(&png, bytes.data(), &size, 0, c.rgba.data(), 0, nullptr);
    bytes.resize(size);
  }
  png_image_free(&png);
  return bytes;
}

void BM_LibpngSimplifiedTwice(benchmark::State& state) {
  const Caption& c = TheCaption();
  const bool fast = state.range(0) != 0;
  std::vector<uint8_t> bytes = LibpngTwice(c, fast);
  if (Decode(bytes) != c.rgba) state.SkipWithError("libpng's file does not decode to the caption");
  for (auto _ : state) {
    bytes = LibpngTwice(c, fast);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.rgba.size()));
}
BENCHMARK(BM_LibpngSimplifiedTwice)->Arg(0)->Arg(1)->ArgName("fast")->Unit(benchmark::kMillisecond);

void BM_PngWriter(benchmark::State& state) {
  const Caption& c = TheCaption();
  const int level = static_cast<int>(state.range(0));
  const calligo::pictures::PixelView view{c.rgba.data(), c.width, c.height, static_cast<size_t>(c.width) * 4,
                                          calligo::pictures::PixelOrder::Rgba};
  calligo::pictures::PngWriter writer;  // one per worker: buffers reused
  std::vector<uint8_t> bytes;
  std::string why;
  if (!writer.Encode(view, level, bytes, why) || Decode(bytes) != c.rgba) {
    state.SkipWithError("our file does not decode to the caption");
  }
  for (auto _ : state) {
    writer.Encode(view, level, bytes, why);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.rgba.size()));
}
BENCHMARK(BM_PngWriter)->Arg(1)->Arg(6)->Arg(9)->ArgName("level")->Unit(benchmark::kMillisecond);

}  // namespace
