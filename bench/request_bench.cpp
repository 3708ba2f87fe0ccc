// The request's road outside the engine: reading the stream, and the cost of
// one host process compared with the same request served in process.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "client/host_runner.h"
#include "client/render.h"
#include "client/shared_block.h"
#include "client/stream_writer.h"
#include "host/request_run.h"
#include "request/request_records.h"

namespace {

using namespace calligo;

std::vector<uint8_t> StreamWithText(size_t chars, client::CharWidth width) {
  client::Request r;
  r.text = std::u16string(chars, u'字');
  r.charWidth = width;
  return client::EncodeRequest(r);
}

void ReadRequestStream(benchmark::State& state) {
  const auto width = state.range(1) ? client::CharWidth::Narrow : client::CharWidth::Wide;
  const std::vector<uint8_t> stream = StreamWithText(size_t(state.range(0)), width);
  {
    RequestReader reader(stream);
    RequestRecords records;
    if (!ReadRequest(reader, records) || records.text.size() != size_t(state.range(0))) {
      state.SkipWithError("stream does not read back");
      return;
    }
  }
  for (auto _ : state) {
    RequestReader reader(stream);
    RequestRecords records;
    benchmark::DoNotOptimize(ReadRequest(reader, records));
    benchmark::DoNotOptimize(records.text.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
// range(1): 0 = 16-bit characters, 1 = 8-bit characters through the code page
BENCHMARK(ReadRequestStream)->ArgsProduct({{16, 1024, 65536}, {0, 1}});

// The host built next to this program, or the one CALLIGO_HOST names.
std::string HostPath() {
  const char* h = std::getenv("CALLIGO_HOST");
  return h ? h : client::DefaultHostPath();
}

client::Request Small() {
  client::Request r;
  r.text = u"Calligo 你好";
  r.fontInfo.size = 48;
  r.styleInfo.stroke.paint = {1, 0xFF000000, 0, 0, 20, {}};
  return r;
}

// Process start, font set-up and exit: a request of length 10 is not read.
void HostProcessNoRequest(benchmark::State& state) {
  auto block = client::SharedBlock::Create(4096);
  if (!block) {
    state.SkipWithError("no shared memory");
    return;
  }
  block->SetWord(4, 10);
  const std::string host = HostPath();
  for (auto _ : state) {
    if (client::RunHost(host, {block->Name()}, std::chrono::seconds(30)) !=
        client::HostOutcome::Exited) {
      state.SkipWithError("host did not run");
      return;
    }
  }
}
BENCHMARK(HostProcessNoRequest)->Unit(benchmark::kMillisecond);

void HostRoundTrip(benchmark::State& state) {
  client::HostOptions options;
  options.hostPath = HostPath();
  options.maxReplyPixels = int64_t{1} << 22;
  const client::Request request = Small();
  if (!client::RenderWithHost(request, options)) {
    state.SkipWithError("host wrote no reply");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(client::RenderWithHost(request, options));
}
BENCHMARK(HostRoundTrip)->Unit(benchmark::kMillisecond);

void InProcessRun(benchmark::State& state) {
  const std::vector<uint8_t> stream = client::EncodeRequest(Small());
  if (!RenderRequestInProcess(stream)) {
    state.SkipWithError("no image");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(RenderRequestInProcess(stream));
}
BENCHMARK(InProcessRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
