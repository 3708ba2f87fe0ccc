#pragma once
// A blur setting: its radius and the blur effect it drives.

#include "platform/blur_effect.h"

namespace calligo {

struct BlurInfo {
  // The effect is set up with {radius, expand edge}; a radius the effect
  // refuses leaves it with its earlier parameters.
  explicit BlurInfo(float initialRadius) { SetRadius(initialRadius); }

  void SetRadius(float r) {
    radius = r;
    effect.SetParameters(r, true);
  }

  float radius = 0;
  platform::BlurEffect effect;
};

}  // namespace calligo
