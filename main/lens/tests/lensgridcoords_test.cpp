#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "lens/lensgrid.h"

namespace {

struct MapNamer : GridNamer {
  std::map<int, std::string> names;
  std::string Name(int t) override { return names[t]; }
  void SetName(int t, const char* name) override { names[t] = name; }
};

// Grid points at (x, y) per tracker, slots in a shuffled order.
struct Points {
  std::vector<double> pos;
  std::vector<uint8_t> valid;
  LensGridState st;
  void Add(double x, double y) {
    GridSlot g;
    g.tracker = static_cast<int>(st.slots.size());
    st.slots.push_back(g);
    pos.push_back(x), pos.push_back(y);
    valid.push_back(1);
  }
  int Nearest(double x, double y) const {
    int best = 0;
    for (size_t k = 0; k < valid.size(); ++k)
      if (std::hypot(pos[2 * k] - x, pos[2 * k + 1] - y) < std::hypot(pos[2 * best] - x, pos[2 * best + 1] - y))
        best = static_cast<int>(k);
    return best;
  }
};

// A regular grid, seen with a slight rotation, with holes: every point is
// named after its offset from the centre, rows along +v; points past a gap
// in their column are reached by the fill passes.
TEST(LensGridCoords, RegularGridWithGapsIsNumberedFromTheCentre) {
  Points p;
  const double step = 0.1, turn = 0.03;
  std::vector<std::pair<int, int>> cells;
  for (int r = -3; r <= 3; ++r)
    for (int c = -4; c <= 4; ++c) {
      if ((c == 2 && r == 1) || (c == -1 && r == -2)) continue;  // the holes
      const double x = c * step, y = r * step;
      p.Add(x * std::cos(turn) - y * std::sin(turn), x * std::sin(turn) + y * std::cos(turn));
      cells.push_back({c, r});
    }
  MapNamer namer;
  AssignGridCoordinates(&p.st, p.Nearest(0, 0), p.valid, p.pos, &namer);
  for (size_t k = 0; k < cells.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(p.st.slots[k].col, cells[k].first);
    EXPECT_EQ(p.st.slots[k].row, cells[k].second);
    EXPECT_EQ(namer.names[static_cast<int>(k)],
              "Grid" + std::to_string(cells[k].first) + "x" + std::to_string(cells[k].second));
  }
  EXPECT_EQ(p.st.minCol, -4);
  EXPECT_EQ(p.st.maxRow, 3);
}

// A user's own "c,r" names on the centre keep the user's numbering; names
// the tool wrote earlier ("Grid0x0") do not, unless asked to be read back.
TEST(LensGridCoords, UserNumberingStays) {
  struct Case {
    const char* centreName;
    int expectCol;  // of the centre point
    bool readGridNames = false;
  } cases[] = {{"5,7", 5}, {"Grid0x0", 0}, {"Grid3x0", 0}, {"Grid3x0", 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.centreName << (c.readGridNames ? " read back" : ""));
    Points p;
    p.Add(0, 0), p.Add(0.1, 0), p.Add(-0.1, 0);
    MapNamer namer;
    namer.names[0] = c.centreName;
    namer.names[1] = "6,7";
    namer.names[2] = "x";
    AssignGridCoordinates(&p.st, 0, p.valid, p.pos, &namer, c.readGridNames);
    EXPECT_EQ(p.st.slots[0].col, c.expectCol);
    if (c.expectCol == 5) {
      EXPECT_EQ(p.st.slots[1].col, 6);
      EXPECT_EQ(p.st.slots[2].col, GridSlot::kGridUnassigned);
      EXPECT_EQ(namer.names[0], "5,7");
    }
  }
}

// Along a walk, a step more than a third longer or shorter than the one
// before ends it; within that it goes on. The first step may be any length.
TEST(LensGridCoords, WalkEndsAtAStepMoreThanAThirdOff) {
  struct Case {
    double first, second;
    bool reached;
  } cases[] = {{0.1, 0.1, true}, {0.1, 0.133, true}, {0.1, 0.134, false}, {0.1, 0.067, true},
               {0.1, 0.066, false}, {0.3, 0.3, true}, {0.3, 0.1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    Points p;
    p.Add(0, 0), p.Add(c.first, 0), p.Add(c.first + c.second, 0);
    MapNamer namer;
    AssignGridCoordinates(&p.st, 0, p.valid, p.pos, &namer);
    EXPECT_EQ(p.st.slots[1].col, 1);
    // Only the walk can reach it: no fill pass sees a neighbour pair.
    EXPECT_EQ(p.st.slots[2].col == 2, c.reached);
  }
}

// Two proposals for one cell in a fill pass: the smaller deviation takes
// it, whichever came first; other cells are untouched.
TEST(LensGridCoords, OneCellGoesToTheSmallerDeviation) {
  const std::vector<GridCandidate> list = {
      {0.02, 4, 0, 1}, {0.01, 5, 0, 1}, {0.03, 6, 1, 1}, {0.01, 7, 0, 1}, {0.5, 8, 2, 1}};
  const std::vector<GridCandidate> won = WinningGridCandidates(list);
  ASSERT_EQ(won.size(), 3u);
  EXPECT_EQ(won[0].slot, 5);  // the earlier of the two equal ones
  EXPECT_EQ(won[1].slot, 6);
  EXPECT_EQ(won[2].slot, 8);
}

}  // namespace
