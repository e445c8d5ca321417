// The few vector operations the lights' transform and solve share.
#pragma once

#include <cmath>

#include "scene/types/datatypes.h"

namespace lightvec {

inline Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector Cross(const Vector& a, const Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector stays zero.
inline Vector Unit(const Vector& v) {
  const double l = std::sqrt(Dot(v, v));
  return l > 0 ? Vector{v.x / l, v.y / l, v.z / l} : Vector{0, 0, 0};
}
inline bool IsZero(const Vector& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

}  // namespace lightvec
