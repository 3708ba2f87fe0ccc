// Greedy line breaking: each line takes the most text up to an opportunity
// that fits; white space at the end of a wrapped line hangs (it counts for
// neither width nor alignment). When no opportunity fits, the line takes as
// many whole clusters as fit, one at least, so a line is never empty and the
// walk always advances. Work is linear in the paragraph: every opportunity is
// visited once, with widths from prefix sums.

#include "platform/text/line_breaks.h"

#include <unicode/ubrk.h>

#include "platform/text/handles.h"
#include "platform/text/text_units.h"

namespace calligo::platform::detail {
namespace {

struct Sums {
  std::vector<double> width;     // advance before unit i
  std::vector<int32_t> clusters; // cluster starts before unit i
};

Sums PrefixSums(const ShapedParagraph& p) {
  const size_t n = p.text.size();
  Sums s;
  s.width.assign(n + 1, 0.0);
  s.clusters.assign(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    s.width[i + 1] = s.width[i] + p.advance[i];
    s.clusters[i + 1] = s.clusters[i] + (p.clusterStart[i] ? 1 : 0);
  }
  return s;
}

int32_t Trim(const ShapedParagraph& p, int32_t start, int32_t end) {
  while (end > start && IsSpace(p.text[static_cast<size_t>(end - 1)])) --end;
  return end;
}

}  // namespace

float SpanWidth(const ShapedParagraph& p, int32_t start, int32_t end, float spacing) {
  double w = 0;
  int32_t clusters = 0;
  for (int32_t i = start; i < end; ++i) {
    w += p.advance[static_cast<size_t>(i)];
    if (p.clusterStart[static_cast<size_t>(i)]) ++clusters;
  }
  if (clusters > 1) w += static_cast<double>(spacing) * (clusters - 1);
  return static_cast<float>(w);
}

int32_t ClusterCount(const ShapedParagraph& p, int32_t start, int32_t end) {
  int32_t clusters = 0;
  for (int32_t i = start; i < end; ++i) {
    if (p.clusterStart[static_cast<size_t>(i)]) ++clusters;
  }
  return clusters;
}

std::vector<LineSpan> BreakLines(const ShapedParagraph& p, const LineLimits& limits) {
  const auto n = static_cast<int32_t>(p.text.size());
  std::vector<LineSpan> lines;
  const bool widthLimited = limits.width > 0;
  const bool countLimited = limits.clusters > 0;
  if (n == 0 || (!widthLimited && !countLimited)) {
    lines.push_back({0, n, n, false});
    return lines;
  }
  const Sums sums = PrefixSums(p);
  auto fits = [&](int32_t a, int32_t b) {
    const int32_t t = Trim(p, a, b);
    const int32_t clusters = sums.clusters[static_cast<size_t>(t)] - sums.clusters[static_cast<size_t>(a)];
    if (countLimited && clusters > limits.clusters) return false;
    if (!widthLimited) return true;
    double w = sums.width[static_cast<size_t>(t)] - sums.width[static_cast<size_t>(a)];
    if (clusters > 1) w += static_cast<double>(limits.spacing) * (clusters - 1);
    return w <= static_cast<double>(limits.width) + limits.tolerance;
  };
  auto nextCluster = [&](int32_t i) {
    ++i;
    while (i < n && !p.clusterStart[static_cast<size_t>(i)]) ++i;
    return i;
  };

  BreakIteratorPtr breaks;
  UErrorCode err = U_ZERO_ERROR;
  breaks.reset(ubrk_open(UBRK_LINE, "", p.text.data(), n, &err));
  if (U_FAILURE(err)) breaks.reset();

  int32_t start = 0;
  int32_t opportunity = 0;  // the iterator's position, only ever moving forward
  while (true) {
    if (fits(start, n)) {
      lines.push_back({start, n, n, false});
      return lines;
    }
    int32_t best = -1;
    if (breaks) {
      if (opportunity <= start) opportunity = ubrk_following(breaks.get(), start);
      while (opportunity != UBRK_DONE && opportunity < n) {
        if (p.clusterStart[static_cast<size_t>(opportunity)]) {
          if (!fits(start, opportunity)) break;
          best = opportunity;
        }
        opportunity = ubrk_next(breaks.get());
      }
      if (opportunity == UBRK_DONE) opportunity = n;
    }
    if (best < 0) {
      int32_t end = nextCluster(start);
      while (end < n) {
        const int32_t next = nextCluster(end);
        if (!fits(start, next)) break;
        end = next;
      }
      best = end;
    }
    lines.push_back({start, best, Trim(p, start, best), true});
    start = best;
    if (start >= n) return lines;
  }
}

}  // namespace calligo::platform::detail
