// How the whole in-process request run grows with the request's text length,
// its number of lines and its number of colour stops. Each is reported with
// a fitted complexity; every step is meant to stay linear.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "client/stream_writer.h"
#include "host/request_run.h"

namespace {

using namespace calligo;

std::u16string Words(size_t chars) {
  const std::u16string_view words[] = {u"lorem ", u"ipsum ", u"字体 ", u"dolor, ", u"sit "};
  std::u16string text;
  for (size_t i = 0; text.size() < chars; ++i) text += words[i % 5];
  text.resize(chars);
  return text;
}

void Run(benchmark::State& state, const client::Request& r) {
  setenv("FONTCONFIG_FILE", CALLIGO_SOURCE_DIR "/tests/fixtures/fonts.conf", 0);
  const std::vector<uint8_t> stream = client::EncodeRequest(r);
  if (!RenderRequestInProcess(stream)) {
    state.SkipWithError("no picture");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(RenderRequestInProcess(stream));
  state.SetComplexityN(state.range(0));
}

client::Request Small() {
  client::Request r;
  r.fontInfo = {u"Liberation Sans", 8, 0, 0};
  r.layoutInfo.margin = 2;
  return r;
}

// Text wrapped into lines of 500 characters.
void TextLength(benchmark::State& state) {
  client::Request r = Small();
  r.text = Words(size_t(state.range(0)));
  r.layoutInfo.charsPerLine = 500;
  Run(state, r);
}
BENCHMARK(TextLength)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// One character per line: as many lines as characters.
void LineCount(benchmark::State& state) {
  client::Request r = Small();
  r.text = Words(size_t(state.range(0)));
  r.layoutInfo.charsPerLine = 1;
  Run(state, r);
}
BENCHMARK(LineCount)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The same stops in each of the five layers.
void StopCount(benchmark::State& state) {
  client::Request r = Small();
  r.text = u"Ag";
  const std::vector<client::ColorStop> stops(size_t(state.range(0)), client::ColorStop{0.5f, 0xFF00FF00});
  auto& s = r.styleInfo;
  for (client::PaintInfo* p : {&s.background.paint, &s.face.paint, &s.stroke.paint,
                               &s.outerStroke.paint, &s.shadow.paint}) {
    p->stops = stops;
  }
  Run(state, r);
}
BENCHMARK(StopCount)->RangeMultiplier(4)->Range(1000, 64000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
