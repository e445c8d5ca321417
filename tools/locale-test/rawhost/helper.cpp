/*
 * Reads a number with std::strtod, giving 0 when the text holds none.
 */
#include <cstdlib>

double Exposure(const char* t) { return std::strtod(t, nullptr); }
