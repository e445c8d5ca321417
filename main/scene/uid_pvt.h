// Test seams of the clock-skew guard.
#pragma once

#include "core/base/str.h"

// Replaces the guard's sleep (null restores the real one).
void SetClockSkewSleep(void (*sleepMs)(int ms));
// The quit message for a skew of `skewSec` seconds.
void ClockSkewMessage(double skewSec, Str* out);
