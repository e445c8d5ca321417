/*
 * Does exact-as-possible arithmetic on rational media times. Products are formed in 128 bits, and
 * every division that yields a time goes through one rounding helper. Sums and range mapping first
 * bring their operands to a common timescale. Invalid input passes through as an invalid time, so
 * callers can chain calls and test only the last result.
 */
#include "image/avlayer/avltime.h"

#include <cmath>

AvlTime AvlTime::Make(int64_t value, int32_t timescale) {
  AvlTime t;
  t.value = value;
  t.timescale = timescale;
  t.flags = timescale > 0 ? kValid : 0;
  return t;
}

// a.value * b.scale against b.value * a.scale in 128 bits: no overflow for
// any 64-bit value and 32-bit scale.
int AvlTimeCompare(AvlTime a, AvlTime b) {
  bool va = a.IsValid(), vb = b.IsValid();
  if (!va || !vb) return va == vb ? 0 : (va ? -1 : 1);
  __int128 l = static_cast<__int128>(a.value) * b.timescale;
  __int128 r = static_cast<__int128>(b.value) * a.timescale;
  return l < r ? -1 : (l > r ? 1 : 0);
}

// Rounds halves away from zero: 5/2 gives (5 + 1) / 2 = 3, and -5/2 gives -3. den must not be 0;
// each caller rules that out first.
static int64_t RoundedDiv(__int128 num, __int128 den) {
  if (den < 0) num = -num, den = -den;
  __int128 q = (num >= 0 ? num + den / 2 : num - den / 2) / den;
  return static_cast<int64_t>(q);
}

AvlTime AvlTimeConvertScale(AvlTime t, int32_t timescale) {
  if (!t.IsValid() || timescale <= 0) return AvlTime::Invalid();
  // Returned untouched, so flags and epoch survive; the path through Make resets epoch to 0.
  if (t.timescale == timescale) return t;
  return AvlTime::Make(RoundedDiv(static_cast<__int128>(t.value) * timescale, t.timescale),
                       timescale);
}

AvlTime AvlTimeAdd(AvlTime a, AvlTime b) {
  if (!a.IsValid() || !b.IsValid()) return AvlTime::Invalid();
  // For 1/24 + 1/30 the scale is 30: 1/24 becomes 1.25, rounded to 1, and the sum is 2/30.
  int32_t scale = a.timescale > b.timescale ? a.timescale : b.timescale;
  return AvlTime::Make(AvlTimeConvertScale(a, scale).value + AvlTimeConvertScale(b, scale).value,
                       scale);
}

AvlTime AvlTimeSubtract(AvlTime a, AvlTime b) {
  if (!b.IsValid()) return AvlTime::Invalid();
  // b is a by-value copy; a's validity is left to AvlTimeAdd.
  b.value = -b.value;
  return AvlTimeAdd(a, b);
}

AvlTime AvlTimeMultiplyByRatio(AvlTime t, int32_t multiplier, int32_t divisor) {
  if (!t.IsValid() || divisor == 0) return AvlTime::Invalid();
  return AvlTime::Make(RoundedDiv(static_cast<__int128>(t.value) * multiplier, divisor),
                       t.timescale);
}

double AvlTimeGetSeconds(AvlTime t) {
  if (!t.IsValid()) return NAN;
  return static_cast<double>(t.value) / t.timescale;
}

bool AvlTimeRangeContainsTime(const AvlTimeRange& range, AvlTime t) {
  if (!t.IsValid() || !range.start.IsValid() || !range.duration.IsValid()) return false;
  return AvlTimeCompare(t, range.start) >= 0 &&
         AvlTimeCompare(t, AvlTimeAdd(range.start, range.duration)) < 0;
}

AvlTime AvlTimeMapTimeFromRangeToRange(AvlTime t, const AvlTimeRange& from,
                                       const AvlTimeRange& to) {
  if (!t.IsValid() || !from.start.IsValid() || !to.start.IsValid()) return AvlTime::Invalid();
  // Offset into the source range, scaled by the ratio of the two durations,
  // in the target's timescale.
  int32_t scale = t.timescale > to.start.timescale ? t.timescale : to.start.timescale;
  AvlTime offset = AvlTimeConvertScale(AvlTimeSubtract(t, from.start), scale);
  // An invalid duration stays invalid here and is not an error.
  AvlTime fromDur = AvlTimeConvertScale(from.duration, scale),
          toDur = AvlTimeConvertScale(to.duration, scale);
  int64_t mapped = offset.value;
  // With durations of 600 and 300, an offset of 100 maps to 50. Otherwise the offset is carried
  // over unscaled, which also avoids dividing by zero. Times outside the source range are
  // extrapolated, not clamped.
  if (fromDur.IsValid() && toDur.IsValid() && fromDur.value != 0 && fromDur.value != toDur.value)
    mapped = RoundedDiv(static_cast<__int128>(offset.value) * toDur.value, fromDur.value);
  return AvlTime::Make(AvlTimeConvertScale(to.start, scale).value + mapped, scale);
}
