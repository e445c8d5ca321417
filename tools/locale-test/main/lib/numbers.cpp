/*
 * Reads floating-point numbers from text with the C, std::string and scanf calls, whose decimal
 * mark follows the locale's LC_NUMERIC.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

double ReadStrtod(const char* t) { return std::strtod(t, nullptr); }
float ReadStrtof(const char* t) { return strtof(t, nullptr); }
long double ReadStrtold(const char* t) { return ::strtold(t, nullptr); }
// Text without a number gives 0, which the caller cannot tell from a real zero.
double ReadAtof(const char* t) { return atof(t); }
// Throws std::invalid_argument when the text starts with no number, and std::out_of_range when the
// number does not fit.
double ReadStod(const std::string& t) { return std::stod(t); }
float ReadStof(const std::string& t) { return std::stof(t); }
long double ReadStold(const std::string& t) { return std::stold(t); }

bool ScanDouble(const char* t, double* x) { return std::sscanf(t, "%lf", x) == 1; }

bool ScanSplit(FILE* f, int* n, double* x) {
  // The two literals join into "%d %10le", whose second number takes at most ten characters; 2
  // means both were stored.
  return std::fscanf(f,
                     "%d "
                     "%10le",
                     n, x) == 2;
}

bool ScanWith(const char* format, float* x) { return scanf(format, x) == 1; }
