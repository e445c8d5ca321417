// The winding number: inside and outside of simple, reversed, doubled and
// self-crossing outlines, and the half-open rule on edges and vertices.
#include <gtest/gtest.h>

#include <vector>

#include "core/winding.h"

namespace {

int Wn(std::vector<double> xy, double x, double y) {
  xy.push_back(xy[0]);
  xy.push_back(xy[1]);
  return PolygonWindingNumber(xy.data(), static_cast<int>(xy.size() / 2) - 1, x, y);
}

TEST(Winding, TableOfOutlines) {
  const std::vector<double> square = {0, 0, 10, 0, 10, 10, 0, 10};  // counter-clockwise, y up
  const std::vector<double> reversed = {0, 0, 0, 10, 10, 10, 10, 0};
  const std::vector<double> twice = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 10, 0, 10, 10, 0, 10};
  const std::vector<double> bowtie = {0, 0, 10, 10, 10, 0, 0, 10};
  struct Case {
    const std::vector<double>* poly;
    double x, y;
    int wn;
  };
  const Case cases[] = {
      {&square, 5, 5, 1},    {&square, 15, 5, 0},  {&square, 5, -1, 0},
      {&reversed, 5, 5, -1}, {&twice, 5, 5, 2},
      // The two lobes of a crossed outline wind opposite ways; above and
      // below the crossing is outside.
      {&bowtie, 2, 5, 1},    {&bowtie, 8, 5, -1},  {&bowtie, 5, 2, 0},   {&bowtie, 5, 8, 0},
      // Half-open: the bottom edge's row counts, the top edge's does not;
      // the left edge counts, the right edge does not.
      {&square, 5, 0, 1},    {&square, 5, 10, 0},  {&square, 0, 5, 1},   {&square, 10, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Wn(*c.poly, c.x, c.y), c.wn) << c.x << "," << c.y;
}

TEST(Winding, DegenerateOutlines) {
  EXPECT_EQ(PolygonWindingNumber(nullptr, 0, 1, 1), 0);
  const double line[] = {0, 0, 10, 10, 0, 0};
  EXPECT_EQ(PolygonWindingNumber(line, 2, 5, 5), 0);
}

}  // namespace
