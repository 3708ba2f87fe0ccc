#pragma once
// How the characters are wrapped, ordered, arranged, scaled, framed and blurred.

#include <cstdint>

#include "request/blur_info.h"

namespace calligo {

struct LayoutInfo {
  int32_t charsPerLine = 0;
  int32_t fitMode = 0;
  int32_t stretchMode = 0;
  int32_t wholeText = 0;
  int32_t charSpacing = 0;
  int32_t lineSpacing = 0;
  int32_t alignment = 0;
  int32_t leftToRight = 1;
  int32_t vertical = 0;
  int32_t limitScale = 0;
  float maxScaleX = 1.0f;
  float maxScaleY = 1.0f;
  BlurInfo finalBlur{0.0f};
  float margin = 25.0f;
  float scaleX = 0.0f;
  float scaleY = 0.0f;
  float boxWidth = 0.0f;   // units of 10 pixels
  float boxHeight = 0.0f;  // units of 10 pixels
};

}  // namespace calligo
