// In-process render time of request streams, for the end-to-end table: the
// same run the host makes, without the process around it.
//
//   e2e_inprocess [--runs N] FILE...
//
// Starts the platform once (fontconfig, FreeType) and times that; then, for
// each request stream FILE (as `calligo render --dump-request` writes it),
// times the first run in this process (fonts found and opened, shaping and
// buffers cold) and N further runs (default 30). Prints one line per FILE:
//
//   FILE WIDTHxHEIGHT first=MS median=MS min=MS
//
// after a line "startup=MS". Exits 1 when a stream renders no picture.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "host/request_run.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 30;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg.starts_with("-")) {
      std::fprintf(stderr, "usage: e2e_inprocess [--runs N] FILE...\n");
      return 2;
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: e2e_inprocess [--runs N] FILE...\n");
    return 2;
  }

  const Clock::time_point startupBegin = Clock::now();
  calligo::platform::Startup();
  std::printf("startup=%.3f\n", MillisecondsSince(startupBegin));

  int status = 0;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
    Clock::time_point t = Clock::now();
    const auto first = calligo::RenderRequestInProcess(stream);
    const double firstMs = MillisecondsSince(t);
    if (!first) {
      std::fprintf(stderr, "e2e_inprocess: %s renders no picture\n", file.c_str());
      status = 1;
      continue;
    }
    std::vector<double> times;
    times.reserve(static_cast<size_t>(runs));
    for (int r = 0; r < runs; ++r) {
      t = Clock::now();
      const auto image = calligo::RenderRequestInProcess(stream);
      times.push_back(MillisecondsSince(t));
      if (!image) status = 1;
    }
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
    std::printf("%s %dx%d first=%.3f median=%.3f min=%.3f\n", file.c_str(), first->width,
                first->height, firstMs, median, times.front());
  }
  calligo::platform::Shutdown();
  return status;
}
