// The step of a drag that the image follows, slowed while Control is held:
// the new speed takes over from the moment it changes, without a jump.
#pragma once

constexpr double kSlowDragSpeed = static_cast<double>(0.05f);

struct SlowDrag {
  double speed = 1.0;
  double correction[2] = {0, 0};
};

// d: the mouse's way since the press in image units. The position is
// start - (d x speed + correction).
void SlowDragStep(SlowDrag* drag, bool slow, const double d[2], const double start[2], double out[2]);
