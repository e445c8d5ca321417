/*
 * Turns a number of seconds into text in one of three layouts, chosen by length.
 */
#include "solver/elapsed.h"

#include <cmath>

void SplitElapsed(double seconds, double* hours, double* minutes, double* secs) {
  *hours = std::floor(seconds / 3600);
  *minutes = std::floor((seconds - *hours * 3600) / 60);
  *secs = seconds - *hours * 3600 - *minutes * 60;
}

void FormatElapsed(double seconds, Str* out) {
  const double t = std::round(seconds * 10) / 10;
  double h, m, s;
  SplitElapsed(t, &h, &m, &s);
  // The rounded t decides: 59.96 becomes 60 and prints as 1:00.0 min:sec.
  if (t >= 3600)
    out->Printf("%lg:%02.0lf:%04.1lf hr:min:sec", h, m, s);
  else if (t >= 60)
    out->Printf("%lg:%04.1lf min:sec", m, s);
  else
    out->Printf("%.1lf sec", t);
}
