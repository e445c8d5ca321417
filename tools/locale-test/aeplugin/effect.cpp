/*
 * Formats a percentage with one decimal into the caller's buffer, which must hold 32 bytes.
 */
#include <cstdio>

void Describe(char* b, float amount) {
  std::snprintf(b, 32,
                "%.1f%%", amount);
}
