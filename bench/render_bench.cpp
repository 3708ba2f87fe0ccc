// The picture of a measured request: Render (text path and every layer), and
// the shadow layer alone, painted in the window that reaches the canvas as
// the compositor does, next to the same shadow on a whole canvas-sized bitmap.
// The text is prepared and measured outside the timed loops.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "engine/lum_text_base.h"
#include "platform/bitmap.h"
#include "platform/blur_effect.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/paint.h"
#include "platform/path.h"
#include "platform/platform.h"
#include "platform/string_format.h"
#include "render/picture.h"
#include "request/font_info.h"
#include "request/layout_info.h"
#include "request/style_info.h"

namespace calligo {
namespace {

// The standard request (0): 你好，世界！Hello, at 100 px, red face, black stroke
// 20, shadow 0x80000000 of width 20 at 45 degrees blurred by 5, margin 25;
// or (1) 200 mixed characters on 4 lines in the same style.
struct Measured {
  FontInfo font;
  StyleInfo style;
  LayoutInfo layout;
  MeasuredText measured;
  std::u16string prepared;
  CharBoxList boxes;

  explicit Measured(int which) {
    platform::Startup();
    style.face.paint = {1, 0xFFFF0000, 0, 0, 0, {}};
    style.stroke.paint = {1, 0xFF000000, 0, 0, 20, {}};
    style.shadow.paint = {1, 0x80000000, 0, 0, 20, {}};
    style.shadow.angle = 45;
    style.shadow.blur.SetRadius(5.0f);
    std::u16string text = u"你好，世界！Hello,";
    if (which == 1) {
      text.clear();
      while (text.size() < 200) text += u"中文字体Ab";
      text.resize(200);
      layout.charsPerLine = 50;
    }
    CLumTextBase engine;
    engine.SetAffixes(u"", u"");
    engine.SetRequest(text, &font, &style, &layout);
    measured = engine.MeasureCanvas(engine.PrepareText());
    prepared = measured.preparedText;
    boxes = measured.boxes;
  }
};

void BM_Render(benchmark::State& state) {
  Measured m(static_cast<int>(state.range(0)));
  const int32_t w = m.measured.canvas.width, h = m.measured.canvas.height;
  for (auto _ : state) {
    auto bitmap = platform::Bitmap::Create(w, h);
    if (bitmap) {
      render::Render(m.measured, m.font, m.style, m.layout)
          .Write(reinterpret_cast<uint8_t*>(bitmap->Pixels()), static_cast<size_t>(w) * 4,
                 PixelForm::kPremultiplied);
    }
    benchmark::DoNotOptimize(bitmap);
  }
  state.counters["pixels"] = static_cast<double>(w) * h;
}
BENCHMARK(BM_Render)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A text path like Render's: the glyphs of the measured request.
platform::Path TextPath(Measured& m) {
  platform::Path path(platform::FillMode::Winding);
  const platform::FontFamily family = platform::FontFamily::FromName(m.font.faceName);
  platform::StringFormat format;
  format.SetAlign(1);
  for (size_t i = 0; i < m.boxes.size() && i < m.prepared.size(); ++i) {
    if (platform::IsEmptyBox(m.boxes[i])) continue;
    path.AddString(std::u16string_view(m.prepared).substr(i, 1), family, 0,
                   static_cast<float>(m.font.size), m.boxes[i], format);
  }
  return path;
}

// Arg 0: the request; arg 1: 0 windowed (the compositor), 1 whole bitmap.
void BM_ShadowLayer(benchmark::State& state) {
  Measured m(static_cast<int>(state.range(0)));
  platform::Path path = TextPath(m);
  StyleInfo shadowOnly;
  shadowOnly.face.paint.enabled = 0;
  shadowOnly.shadow.paint = m.style.shadow.paint;
  shadowOnly.shadow.angle = m.style.shadow.angle;
  shadowOnly.shadow.blur.SetRadius(5.0f);
  const int32_t w = m.measured.canvas.width, h = m.measured.canvas.height;
  auto target = platform::Bitmap::Create(w, h);
  if (!target) {
    state.SkipWithError("no canvas");
    return;
  }
  platform::Graphics graphics = platform::Graphics::FromImage(&*target);
  platform::BlurEffect blur;
  blur.SetParameters(5.0f, true);
  for (auto _ : state) {
    if (state.range(1) == 0) {
      render::LayerRequest request;
      request.width = w;
      request.height = h;
      request.fontSize = m.font.size;
      render::ComposeLayers(path, request, shadowOnly, platform::BlurEffect())
          .Write(reinterpret_cast<uint8_t*>(target->Pixels()), static_cast<size_t>(w) * 4,
                 PixelForm::kPremultiplied);
    } else {
      auto layer = platform::Bitmap::Create(w, h);
      platform::Graphics layerGraphics = platform::Graphics::FromImage(&*layer);
      layerGraphics.SetSmoothingMode(platform::SmoothingMode::AntiAlias);
      layerGraphics.FillPath(platform::SolidBrush(0x80000000), path);
      blur.FreeAuxiliaryData();
      blur.Apply(*layer);
      graphics.DrawImage(*layer, {4, 4, static_cast<float>(w), static_cast<float>(h)},
                         {0, 0, static_cast<float>(w), static_cast<float>(h)});
    }
    benchmark::DoNotOptimize(target->Pixels());
  }
}
BENCHMARK(BM_ShadowLayer)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace calligo

BENCHMARK_MAIN();
