#pragma once
// A blur setting: its values and the blur effect its radius drives.

#include <cstdint>

#include "calligo/records.h"
#include "platform/blur_effect.h"

namespace calligo {

struct BlurInfo : records::BlurInfo {
  // The effect is set up with {radius, expand edge}; a radius the effect
  // refuses leaves it with its earlier parameters.
  explicit BlurInfo(float initialRadius, int32_t initialExpandEdge = 1,
                    float initialParamRadius = 0.0f)
      : records::BlurInfo{initialRadius, initialExpandEdge, initialParamRadius} {
    SetRadius(initialRadius);
  }

  void SetRadius(float r) {
    radius = r;
    effect.SetParameters(r, true);
  }

  platform::BlurEffect effect;
};

}  // namespace calligo
