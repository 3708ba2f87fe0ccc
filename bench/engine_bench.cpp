// Text engine steps on long texts: preparation, arrangement and re-wrap must
// grow linearly with the number of units (see the reported complexity).

#include <benchmark/benchmark.h>

#include <string>

#include "engine/arrange.h"
#include "engine/rewrap.h"
#include "engine/text_preparation.h"

namespace calligo {
namespace {

// n letters in 40-px cells, 1000 to a line, and the closing CR.
struct Laid {
  std::u16string text;
  CharBoxList boxes;
};

Laid MakeText(size_t n) {
  Laid laid;
  laid.text.reserve(n + 1);
  laid.boxes.reserve(n + 1);
  for (size_t i = 0; i < n; ++i) {
    laid.text += static_cast<char16_t>(u'a' + i % 26);
    laid.boxes.push_back({40.0f * static_cast<float>(i % 1000), 40.0f * static_cast<float>(i / 1000), 40, 40});
  }
  laid.text += u'\r';
  laid.boxes.push_back({});
  return laid;
}

// Direction: 0 plain, 1 character reversal, 2 line reversal.
template <int kDirection>
void BM_PrepareWrapped(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::u16string text = MakeText(n).text.substr(0, n);
  LayoutInfo layout;
  layout.charsPerLine = 7;
  layout.leftToRight = kDirection != 1;
  layout.vertical = kDirection == 2;
  for (auto _ : state) benchmark::DoNotOptimize(PrepareFrom(text, layout));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PrepareWrapped<0>)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity();
BENCHMARK(BM_PrepareWrapped<1>)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity();
BENCHMARK(BM_PrepareWrapped<2>)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity();

template <int32_t kAlignment>
void BM_Arrange(benchmark::State& state) {
  const Laid laid = MakeText(static_cast<size_t>(state.range(0)));
  LayoutInfo layout;
  layout.alignment = kAlignment;
  layout.charSpacing = 3;
  CharBoxList boxes;
  for (auto _ : state) {
    boxes = laid.boxes;
    platform::RectF bounds{};
    ArrangeChars(boxes, laid.text, laid.text, bounds, boxes.size(), layout, 0);
    benchmark::DoNotOptimize(bounds);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Arrange<kAlignNear>)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity();
BENCHMARK(BM_Arrange<kAlignCenter>)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity();
BENCHMARK(BM_Arrange<kAlignJustify>)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity();
BENCHMARK(BM_Arrange<kAlignDistribute>)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity();

void BM_Rewrap(benchmark::State& state) {
  const Laid laid = MakeText(static_cast<size_t>(state.range(0)));
  LayoutInfo layout;
  layout.fitMode = 2;
  layout.boxHeight = 30;
  layout.vertical = 1;  // left-to-right columns: the lines come out reversed
  for (auto _ : state) benchmark::DoNotOptimize(RewrapText(laid.boxes, laid.text, layout));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Rewrap)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity();

}  // namespace
}  // namespace calligo
BENCHMARK_MAIN();
