// The raster road of a measured request, phase by phase: the text path, the
// fill mask, the stroke mask (widening and scan conversion), the shadow's
// blur on one channel, the one composite pass into a reply-like area, and the
// whole layer stack built and written with one thread and with two.
// Requests (first argument): 0 the standard request, 1 the 200-character
// request of scripts/bench.sh, 2 that text ten times (2000 characters).
// The text is prepared and measured outside the timed loops; times are wall
// clock, since the two-thread runs do half their work on another thread.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/lum_text_base.h"
#include "platform/alpha_mask.h"
#include "platform/blur_effect.h"
#include "platform/paint.h"
#include "platform/path.h"
#include "platform/platform.h"
#include "render/glyph_paths.h"
#include "render/layer_math.h"
#include "render/layer_stack.h"
#include "request/font_info.h"
#include "request/layout_info.h"
#include "request/style_info.h"

namespace calligo {
namespace {

const char16_t* const kLongLines[] = {
    u"春眠不觉晓，处处闻啼鸟。Spring sleep, birds sing at dawn. 夜来风雨",
    u"花落知多少。Calligo draws 文字 with stroke and shadow, 一字一格",
    u"床前明月光，疑是地上霜。Moonlight on the floor; 举头望明月，低头思故乡",
    u"Text effects for all: 红色的字，黑色的边，and a soft 阴影 below.",
};

// The style of scripts/bench.sh: 100 px, red face, black stroke 20, shadow
// 0x80000000 at distance 20 and 45 degrees blurred by 5, margin 25.
struct Measured {
  FontInfo font;
  StyleInfo style;
  LayoutInfo layout;
  MeasuredText measured;
  platform::Path path;
  render::LayerRequest request;

  explicit Measured(int which) {
    platform::Startup();
    style.face.paint = {1, 0xFFFF0000, 0, 0, 0, {}};
    style.stroke.paint = {1, 0xFF000000, 0, 0, 20, {}};
    style.shadow.paint = {1, 0x80000000, 0, 0, 20, {}};
    style.shadow.angle = 45;
    style.shadow.blur.SetRadius(5.0f);
    layout.margin = 25.0f;
    std::u16string text = u"你好，世界！Hello";
    if (which > 0) {
      text.clear();
      for (int copy = 0; copy < (which == 2 ? 10 : 1); ++copy) {
        for (const char16_t* line : kLongLines) {
          text += line;
          text += u"\n";
        }
      }
    }
    CLumTextBase engine;
    engine.SetAffixes(u"", u"");
    engine.SetRequest(text, &font, &style, &layout);
    measured = engine.MeasureCanvas(engine.PrepareText());
    path = render::BuildTextPath(measured, font, layout);
    request.width = measured.canvas.width;
    request.height = measured.canvas.height;
    request.canvasWidth = measured.canvas.width;
    request.canvasHeight = measured.canvas.height;
    request.fontSize = font.size;
  }
  size_t Pixels() const { return static_cast<size_t>(request.width) * request.height; }
};

Measured& Request(int which) {
  static Measured* requests[3] = {};
  if (requests[which] == nullptr) requests[which] = new Measured(which);
  return *requests[which];
}

void Label(benchmark::State& state, const Measured& m) {
  state.counters["pixels"] = static_cast<double>(m.Pixels());
}

void BM_TextPath(benchmark::State& state) {
  Measured& m = Request(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    platform::Path path = render::BuildTextPath(m.measured, m.font, m.layout);
    benchmark::DoNotOptimize(path);
  }
  Label(state, m);
}
BENCHMARK(BM_TextPath)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillMask(benchmark::State& state) {
  Measured& m = Request(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto mask = platform::AlphaMask::Create(m.request.width, m.request.height);
    platform::FillPathMask(*mask, m.path, platform::Matrix::Identity());
    benchmark::DoNotOptimize(mask->Data());
  }
  Label(state, m);
}
BENCHMARK(BM_FillMask)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StrokeMask(benchmark::State& state) {
  Measured& m = Request(static_cast<int>(state.range(0)));
  platform::Pen pen(0xFF000000, render::LayerLength(20, m.font.size));
  pen.SetLineJoin(platform::LineJoin::Round);
  for (auto _ : state) {
    auto mask = platform::AlphaMask::Create(m.request.width, m.request.height);
    platform::StrokePathMask(*mask, m.path, pen, platform::Matrix::Identity());
    benchmark::DoNotOptimize(mask->Data());
  }
  Label(state, m);
}
BENCHMARK(BM_StrokeMask)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShadowBlur(benchmark::State& state) {
  Measured& m = Request(static_cast<int>(state.range(0)));
  auto mask = platform::AlphaMask::Create(m.request.width, m.request.height);
  platform::FillPathMask(*mask, m.path, platform::Matrix::Identity());
  std::vector<uint16_t> out(m.Pixels());
  platform::BlurEffect blur;
  blur.SetParameters(5.0f, true);
  for (auto _ : state) {
    blur.ApplyWide(*mask, 0, 0, m.request.width, m.request.height, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  Label(state, m);
}
BENCHMARK(BM_ShadowBlur)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 1: threads for the composite.
void BM_CompositeStraight(benchmark::State& state) {
  Measured& m = Request(static_cast<int>(state.range(0)));
  render::LayerRequest request = m.request;
  request.threads = static_cast<int>(state.range(1));
  const auto stack = render::LayerStack::Build(m.path, m.style, request);
  std::vector<uint32_t> reply(m.Pixels());
  for (auto _ : state) {
    stack->Write(reinterpret_cast<uint8_t*>(reply.data()), static_cast<size_t>(m.request.width) * 4,
                 PixelForm::kStraight);
    benchmark::DoNotOptimize(reply.data());
  }
  Label(state, m);
}
BENCHMARK(BM_CompositeStraight)
    ->ArgsProduct({{0, 1, 2}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Every layer built and written: the raster road after the text path.
void BM_LayersToReply(benchmark::State& state) {
  Measured& m = Request(static_cast<int>(state.range(0)));
  render::LayerRequest request = m.request;
  request.threads = static_cast<int>(state.range(1));
  std::vector<uint32_t> reply(m.Pixels());
  for (auto _ : state) {
    const auto stack = render::LayerStack::Build(m.path, m.style, request);
    stack->Write(reinterpret_cast<uint8_t*>(reply.data()), static_cast<size_t>(m.request.width) * 4,
                 PixelForm::kStraight);
    benchmark::DoNotOptimize(reply.data());
  }
  Label(state, m);
}
BENCHMARK(BM_LayersToReply)
    ->ArgsProduct({{0, 1, 2}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace calligo

BENCHMARK_MAIN();
