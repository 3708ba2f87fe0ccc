// The stroke painted on two threads: widened figure by figure, scanned in
// parts whose rows do not touch, it must give exactly the coverage of one
// thread scanning the whole outline at once, whatever the scene: several
// lines of repeated and distinct shapes, shapes crossing the canvas border,
// lines close enough that their strokes share rows, a single line.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/path.h"
#include "platform/raster/flatten.h"
#include "platform/raster/outline.h"
#include "platform/raster/path_coverage.h"
#include "platform/raster/scan_converter.h"
#include "platform/raster/stroker.h"
#include "platform/raster/workers.h"
#include "test_shapes.h"

namespace calligo::platform::raster {
namespace {

using testing::AddEllipse;
using testing::AddLetterP;
using testing::AddStar;

// Coverage kept exactly as the scan converter gives it; counts the rows
// delivered, which must each come once.
class RecordingSink final : public CoverageSink {
 public:
  RecordingSink(int32_t width, int32_t height)
      : width_(width), cover_(static_cast<size_t>(width) * height, 0.0f), rows_(height) {}
  void Row(int32_t y, int32_t x0, int32_t x1, const float* cover) override {
    ++rows_[static_cast<size_t>(y)];
    for (int32_t x = x0; x < x1; ++x) cover_[static_cast<size_t>(y) * width_ + x] = cover[x - x0];
  }
  const std::vector<float>& Cover() const { return cover_; }
  int MostDeliveries() const {
    int most = 0;
    for (const std::atomic<int>& r : rows_) most = std::max(most, r.load());
    return most;
  }

 private:
  int32_t width_;
  std::vector<float> cover_;
  std::vector<std::atomic<int>> rows_;
};

struct Scene {
  std::string name;
  int32_t width, height;
  Path path;
  float pen;
};

// Lines of text-like shapes: each line repeats a few shapes at fractional
// offsets (the same figure translated, widened once) and adds one of its own.
Path Lines(int lines, float pitch, float left) {
  Path p(FillMode::Winding);
  for (int line = 0; line < lines; ++line) {
    const float y = 20 + pitch * static_cast<float>(line);
    for (int k = 0; k < 6; ++k) {
      const float x = left + 55.25f * static_cast<float>(k) + 0.37f * static_cast<float>(line);
      if (k % 3 == 0) AddLetterP(p, x, y, 40);
      if (k % 3 == 1) AddStar(p, x + 20, y + 20, 20);
      if (k % 3 == 2) AddEllipse(p, x + 20, y + 20, 18, 14);
    }
    AddEllipse(p, left + 340, y + 20, 10 + static_cast<float>(line), 16);
  }
  return p;
}

std::vector<Scene> Scenes() {
  std::vector<Scene> s;
  s.push_back({"four lines", 400, 280, Lines(4, 65, 10), 6.5f});
  s.push_back({"lines across the borders", 300, 200, Lines(4, 65, -30), 9.0f});
  s.push_back({"lines sharing rows", 400, 200, Lines(4, 44, 10), 8.0f});
  s.push_back({"one line", 400, 80, Lines(1, 60, 10), 5.0f});
  return s;
}

// One thread, one scan of the whole outline: the reference.
std::vector<float> WholeScan(const Scene& scene) {
  Polylines polylines;
  StrokeStyle style;
  style.halfWidth = 0.5 * scene.pen;
  const double margin = 1.0 + style.halfWidth;
  FlattenPath(scene.path, Matrix::Identity(), style.tolerance, Matrix::Identity(),
              {-margin, -margin, scene.width + margin, scene.height + margin}, &polylines);
  Outline outline;
  StrokePolylines(polylines, style, Matrix::Identity(),
                  {-1.0, -1.0, scene.width + 1.0, scene.height + 1.0}, &outline);
  RecordingSink sink(scene.width, scene.height);
  ScanConverter converter;
  converter.Render(outline, FillMode::Winding, scene.width, scene.height, sink);
  return sink.Cover();
}

TEST(ParallelStroke, PartsOnAnyNumberOfThreadsGiveTheWholeScan) {
  for (const Scene& scene : Scenes()) {
    SCOPED_TRACE(scene.name);
    const std::vector<float> whole = WholeScan(scene);
    for (int threads : {1, 2}) {
      SCOPED_TRACE(threads);
      Workers workers(threads);
      RecordingSink sink(scene.width, scene.height);
      StrokeCoverage(scene.path, scene.pen, LineJoin::Round, Matrix::Identity(), scene.width,
                     scene.height, sink, &workers);
      EXPECT_LE(sink.MostDeliveries(), 1) << "a row was delivered twice";
      size_t differing = 0;
      for (size_t i = 0; i < whole.size(); ++i) differing += sink.Cover()[i] != whole[i];
      EXPECT_EQ(differing, 0u);
    }
  }
}

TEST(ParallelStroke, LinesApartBecomeSeparateParts) {
  Polylines polylines;
  const Path path = Lines(4, 65, 10);
  FlattenPath(path, Matrix::Identity(), kFlattenTolerance, Matrix::Identity(),
              {-10, -10, 410, 290}, &polylines);
  StrokeStyle style;
  style.halfWidth = 3.25;
  StrokeOutline stroke;
  stroke.Build(polylines, style, Matrix::Identity(), {-1, -1, 401, 281}, nullptr);
  EXPECT_EQ(stroke.Parts(), 4u);

  // Strokes that share rows stay in one part.
  polylines.Clear();
  FlattenPath(Lines(4, 44, 10), Matrix::Identity(), kFlattenTolerance, Matrix::Identity(),
              {-10, -10, 410, 210}, &polylines);
  style.halfWidth = 4;
  stroke.Build(polylines, style, Matrix::Identity(), {-1, -1, 401, 201}, nullptr);
  EXPECT_EQ(stroke.Parts(), 1u);
}

TEST(Workers, EveryItemAndJobRunsOnce) {
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    Workers workers(threads);
    std::vector<std::atomic<int>> runs(1000);
    std::atomic<int> jobs{0};
    workers.Submit([&] { ++jobs; });
    workers.ForEach(runs.size(), [&](size_t i) { ++runs[i]; });
    workers.Submit([&] { ++jobs; });
    workers.Wait();
    EXPECT_EQ(jobs.load(), 2);
    for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << "item " << i;
    EXPECT_FALSE(workers.Failed());
  }
}

}  // namespace
}  // namespace calligo::platform::raster
