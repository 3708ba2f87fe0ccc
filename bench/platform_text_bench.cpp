// Text platform speed: opening the default family and building the outlines
// of one line (warm, against cairo's text path as a peer), and measuring long
// texts range batch by range batch, as the engine does.
//
// The host is a fresh process per request, so the cold figure matters most:
//   build/platform_text_bench --cold-once
// opens the fonts and builds the outlines once in a new process and prints
// the time of each step; time whole processes with
//   hyperfine -N --warmup 3 'build-text/platform_text_bench --cold-once'
// Both run with the system's fontconfig configuration unless FONTCONFIG_FILE
// says otherwise (tests/fixtures/fonts.conf pins the test fonts).

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/path.h"
#include "platform/platform.h"
#include "platform/region.h"
#include "platform/string_format.h"

namespace {

using namespace calligo::platform;

constexpr std::u16string_view kLine = u"你好，世界！Hello";
constexpr const char* kLineUtf8 = "你好，世界！Hello";

size_t BuildLine() {
  const FontFamily family = FontFamily::FromName(u"黑体");
  Path path(FillMode::Winding);
  path.AddString(kLine, family, FontStyleRegular, 100, {}, StringFormat{});
  return path.Points().size();
}

void BM_DefaultFamilyLineOutlines(benchmark::State& state) {
  Startup();
  if (BuildLine() == 0) state.SkipWithError("no outlines");
  for (auto _ : state) benchmark::DoNotOptimize(BuildLine());
}
BENCHMARK(BM_DefaultFamilyLineOutlines);

// The peer: cairo's own text path through fontconfig and FreeType.
void BM_CairoLineOutlines(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  auto build = [&] {
    cairo_new_path(cr);
    cairo_select_font_face(cr, "Noto Sans CJK SC", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 100);
    cairo_move_to(cr, 0, 100);
    cairo_text_path(cr, kLineUtf8);
    cairo_path_t* p = cairo_copy_path(cr);
    const int n = p->num_data;
    cairo_path_destroy(p);
    return n;
  };
  if (build() == 0) state.SkipWithError("cairo made no path");
  for (auto _ : state) benchmark::DoNotOptimize(build());
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoLineOutlines);

// Measuring an n-unit text the engine's way: the bounding box at no limit,
// then n/32 calls of 32 single-unit ranges. The kept layout is dropped first,
// so every iteration lays the text out once.
void BM_MeasureInBatches(benchmark::State& state) {
  Startup();
  const auto n = static_cast<size_t>(state.range(0));
  std::u16string text;
  for (size_t i = 0; i < n; ++i) text += (i % 41 == 40) ? u'\n' : static_cast<char16_t>(u'我' + i % 500);
  const Font font(FontFamily::FromName(u"黑体"), 40, FontStyleRegular);
  const Graphics g = Graphics::ForMeasuring();
  StringFormat format;
  std::vector<CharacterRange> ranges(kMaxCharacterRanges);
  std::vector<Region> regions(kMaxCharacterRanges);
  auto measure = [&] {
    RectF box;
    g.MeasureString(text, font, {}, format, &box);
    const RectF rect{box.x, box.y, box.width * 1.01f, box.height * 1.01f};
    float sum = 0;
    for (size_t s = 0; s < n; s += kMaxCharacterRanges) {
      const size_t m = std::min<size_t>(kMaxCharacterRanges, n - s);
      for (size_t i = 0; i < m; ++i) ranges[i] = {static_cast<int32_t>(s + i), 1};
      format.SetMeasurableCharacterRanges(std::span(ranges.data(), m));
      g.MeasureCharacterRanges(text, font, rect, format, std::span(regions.data(), m));
      sum += regions[0].GetBounds().width;
    }
    return sum;
  };
  if (!(measure() > 0)) state.SkipWithError("nothing measured");
  for (auto _ : state) {
    Shutdown();  // drops the kept layout
    benchmark::DoNotOptimize(measure());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  state.SetComplexityN(static_cast<int64_t>(n));
}
BENCHMARK(BM_MeasureInBatches)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);

// Drawing the engine's way: every character alone, centred in its box.
void BM_AddStringPerCharacter(benchmark::State& state) {
  Startup();
  const auto n = static_cast<int32_t>(state.range(0));
  std::u16string text;
  for (int32_t i = 0; i < n; ++i) text += static_cast<char16_t>(i % 3 == 2 ? u'a' + i % 26 : u'我' + i % 500);
  const FontFamily family = FontFamily::FromName(u"黑体");
  StringFormat centred;
  centred.SetAlign(StringAlignmentCenter);
  auto draw = [&] {
    Path path(FillMode::Winding);
    for (int32_t i = 0; i < n; ++i) {
      const RectF box{static_cast<float>(i % 40) * 40, static_cast<float>(i / 40) * 58, 40, 58};
      path.AddString(std::u16string_view(text).substr(static_cast<size_t>(i), 1), family,
                     FontStyleRegular, 40, box, centred);
    }
    return path.Points().size();
  };
  if (draw() == 0) state.SkipWithError("no outlines");
  for (auto _ : state) benchmark::DoNotOptimize(draw());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_AddStringPerCharacter)->Arg(1000)->Unit(benchmark::kMillisecond);

int ColdOnce() {
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  const auto t0 = Clock::now();
  Startup();
  const auto t1 = Clock::now();
  const FontFamily family = FontFamily::FromName(u"黑体");
  const auto t2 = Clock::now();
  Path path(FillMode::Winding);
  path.AddString(kLine, family, FontStyleRegular, 100, {}, StringFormat{});
  const auto t3 = Clock::now();
  std::printf("startup %.2f ms, family %.2f ms, outlines %.2f ms, total %.2f ms (%zu points)\n",
              ms(t0, t1), ms(t1, t2), ms(t2, t3), ms(t0, t3), path.Points().size());
  return path.IsEmpty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--cold-once") == 0) return ColdOnce();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
