// Media times of the movie layer: a rational value / timescale, as the
// container stores it, so that frame times compare exactly.
#pragma once

#include <cstdint>

struct AvlTime {
  int64_t value = 0;
  int32_t timescale = 0;  // 0 marks an invalid time
  uint32_t flags = 0;     // kValid when set
  int64_t epoch = 0;

  static constexpr uint32_t kValid = 1;

  bool IsValid() const { return (flags & kValid) != 0 && timescale > 0; }
  static AvlTime Make(int64_t value, int32_t timescale);
  static AvlTime Invalid() { return AvlTime(); }
};

// -1, 0 or 1; compares exactly across timescales. Invalid times sort last
// and are equal to each other.
int AvlTimeCompare(AvlTime a, AvlTime b);
inline bool AvlTimeEqual(AvlTime a, AvlTime b) { return AvlTimeCompare(a, b) == 0; }
// In the larger of the two timescales (exact when one divides the other,
// else rounded to the nearest unit).
AvlTime AvlTimeAdd(AvlTime a, AvlTime b);
AvlTime AvlTimeSubtract(AvlTime a, AvlTime b);
AvlTime AvlTimeMultiplyByRatio(AvlTime t, int32_t multiplier, int32_t divisor);
// Into another timescale, rounded to the nearest unit (half away from 0).
AvlTime AvlTimeConvertScale(AvlTime t, int32_t timescale);
double AvlTimeGetSeconds(AvlTime t);

struct AvlTimeRange {
  AvlTime start;
  AvlTime duration;
};
// start <= t < start + duration.
bool AvlTimeRangeContainsTime(const AvlTimeRange& range, AvlTime t);
// t's place in `from` carried to the same proportional place in `to`.
AvlTime AvlTimeMapTimeFromRangeToRange(AvlTime t, const AvlTimeRange& from, const AvlTimeRange& to);

// One edit of a track: the media range `source` is shown during `target`.
struct AvlTimeMapping {
  AvlTimeRange source;
  AvlTimeRange target;
};
