/*
 * Turns float and integer members into text with std::to_string, where the member's declared type
 * picks the overload: a float gets six decimals, an integer none.
 */
#include <string>

#include "main/lib/members.h"

struct Tile {
  int x0, y0;
  float gain, scale;
};
std::string ShowScale(const Tile& tile) { return std::to_string(tile.scale); }
std::string ShowCorner(const Tile& tile) { return std::to_string(tile.x0) + std::to_string(tile.y0); }
std::string ShowLevel(const Gauge* g) { return std::to_string(g->level) + std::to_string(g->steps); }
