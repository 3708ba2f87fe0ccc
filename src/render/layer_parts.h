#pragma once
// The parts of a LayerStack that the masks' building (layer_masks.cpp) and
// the compositing pass (layer_stack.cpp) share.

#include <cstdint>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "platform/alpha_mask.h"
#include "platform/deadline.h"
#include "platform/raster/resample.h"
#include "platform/zeroed_pages.h"
#include "render/layer_math.h"
#include "render/layer_stack.h"

namespace calligo::render {

// Runs `first` here and `second` on a thread of its own when `parallel`
// (or here after `first` when no thread can be started). The thread keeps
// this one's deadline; whatever either throws reaches the caller once both
// have stopped.
template <class A, class B>
inline void RunBoth(bool parallel, A&& first, B&& second) {
  platform::DeadlineShare share;
  std::thread worker;
  if (parallel) {
    try {
      worker = std::thread(share.Wrap(second));
    } catch (const std::exception&) {
      // No thread (no memory or no resources): the work is done here.
    }
  }
  try {
    first();
  } catch (...) {
    if (worker.joinable()) worker.join();
    throw;
  }
  if (worker.joinable()) {
    worker.join();
    share.Rethrow();
  } else {
    second();
  }
}

struct LayerStack::Layers {
  int32_t width = 0, height = 0;

  // Background: the rectangle [0, bgRight) x [0, bgBottom).
  uint32_t background = 0;
  int32_t bgRight = 0, bgBottom = 0;

  // Shadow: coverage in 8.8 over the window, landing at window + offset.
  uint32_t shadowColor = 0;
  PixelRect window;
  PixelOffset offset;
  std::optional<platform::ZeroedPages> shadowMemory;
  const uint16_t* shadow = nullptr;

  // Outer stroke: its reduced mask, stretched over the target.
  uint32_t outerColor = 0;
  std::optional<platform::AlphaMask> outer;
  std::optional<platform::raster::MaskStretch> stretch;

  uint32_t strokeColor = 0;
  std::optional<platform::AlphaMask> stroke;

  uint32_t faceColor = 0;
  std::optional<platform::AlphaMask> fill;  // the face's and the shadow's coverage
  bool paintFace = false;

  // What each of the pass's threads works in, made with the layers so that
  // the pass itself allocates nothing.
  struct Band {
    platform::raster::MaskStretch::Cursor cursor;
    std::vector<float> outerRow;  // the outer stroke's coverage of one row
  };
  mutable Band bands[2];
  // False when memory ran out for a layer that paints.
  bool complete = true;
};

}  // namespace calligo::render
