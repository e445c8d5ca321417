// The series smoother of the path and field-of-view filters.
#pragma once

// Replaces each of the n values by a blend, by its strength, of the value
// and the Hamming-weighted mean of the 2g + 1 samples centred on it, with
// the half-width g = rate / frequency + 0.4 rounded to the nearest integer
// (ties to even), shortened near either end so the window stays inside the
// series: the first and last samples are never smoothed. A sample whose
// frequency or strength is 0 passes unchanged (it still feeds its
// neighbours). frequency and strength hold n entries each; rate is in
// frames per second, frequency in cycles per second. out holds n entries
// and must not alias values.
void FilterSeries(const double* values, int n, double* out, const double* frequency,
                  const double* strength, double rate);
