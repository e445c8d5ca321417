#include <cstdlib>

// Tests read and write as they like.
double Fixture(const char* t) { return std::strtod(t, nullptr) + std::atof(t); }
