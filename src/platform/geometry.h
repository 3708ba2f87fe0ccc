#pragma once
// Plain geometry values in 32-bit floats, pixels unless said otherwise.

#include <cmath>

namespace calligo::platform {

struct PointF {
  float x = 0;
  float y = 0;
  constexpr bool operator==(const PointF&) const = default;
};

struct SizeF {
  float width = 0;
  float height = 0;
  constexpr bool operator==(const SizeF&) const = default;
};

// A box may be empty or negative; emptiness is a question asked with IsEmptyBox.
struct RectF {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  constexpr float Right() const { return x + width; }
  constexpr float Bottom() const { return y + height; }
  constexpr bool operator==(const RectF&) const = default;
};

// A box whose width or height is not above this is empty: it holds no
// character and takes no part in arrangement or drawing.
inline constexpr float kBoxEpsilon = 1.1920929e-7f;

constexpr bool IsEmptyBox(const RectF& r) {
  return !(r.width > kBoxEpsilon) || !(r.height > kBoxEpsilon);
}

// Affine transform: x' = m11*x + m21*y + dx, y' = m12*x + m22*y + dy.
struct Matrix {
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

  static constexpr Matrix Identity() { return {}; }
  static constexpr Matrix Scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  static constexpr Matrix Translate(float tx, float ty) { return {1, 0, 0, 1, tx, ty}; }

  constexpr PointF Apply(PointF p) const {
    return {m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy};
  }
  // The transform that applies `first`, then this one.
  constexpr Matrix After(const Matrix& first) const {
    return {first.m11 * m11 + first.m12 * m21, first.m11 * m12 + first.m12 * m22,
            first.m21 * m11 + first.m22 * m21, first.m21 * m12 + first.m22 * m22,
            first.dx * m11 + first.dy * m21 + dx, first.dx * m12 + first.dy * m22 + dy};
  }
  constexpr bool IsIdentity() const { return *this == Matrix{}; }
  bool IsFinite() const {
    return std::isfinite(m11) && std::isfinite(m12) && std::isfinite(m21) &&
           std::isfinite(m22) && std::isfinite(dx) && std::isfinite(dy);
  }
  constexpr bool operator==(const Matrix&) const = default;
};

}  // namespace calligo::platform
