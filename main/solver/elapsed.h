// Elapsed times of a solve, as the solver output and the solver dialog show
// them.
#pragma once

#include "core/base/str.h"

// Splits `seconds` into whole hours, whole minutes and the seconds left.
void SplitElapsed(double seconds, double* hours, double* minutes, double* secs);
// "%.1lf sec", "%lg:%04.1lf min:sec" or "%lg:%02.0lf:%04.1lf hr:min:sec".
// The time is rounded to a tenth first, so 119.97 s reads "2:00.0 min:sec"
// and never "1:60.0".
void FormatElapsed(double seconds, Str* out);
