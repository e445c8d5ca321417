// Per-element rules shared by the vector kernels and their plain twins.
#pragma once

// Running minimum and maximum of the bounds kernels. A tie between -0 and +0
// resolves to -0 for the minimum and +0 for the maximum, so the result does
// not depend on the order in which the elements are folded (the vector path
// folds lane by lane). A NaN element leaves the running value as it is.
template <typename T>
inline T BoundMin(T v, T lo) {
  if (v == lo) return __builtin_signbit(v) ? v : lo;
  return v < lo ? v : lo;
}

template <typename T>
inline T BoundMax(T v, T hi) {
  if (v == hi) return __builtin_signbit(v) ? hi : v;
  return v > hi ? v : hi;
}
