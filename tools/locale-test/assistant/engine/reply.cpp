/*
 * Builds a reply from a fraction, which std::to_string writes with six decimals.
 */
#include <string>

std::string Reply(float share) {
  return "share " + std::to_string(share);
}
