#include "solver/cutset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The table as text: "(key) a/b a/b (key) ..."
std::string Show(const CutsetTable& t) {
  std::string s;
  for (int g = 0; g < t.groups.Count(); ++g) {
    const CutsetGroup& grp = t.groups[g];
    s += (g ? " (" : "(") + std::to_string(grp.key) + ")";
    for (int i = 0; i < grp.count; ++i)
      s += " " + std::to_string(CutsetPairBlocks(grp.pairs[i])) + "/" +
           std::to_string(CutsetPairPoints(grp.pairs[i]));
  }
  return s;
}

const char kDefault[] =
    "(6) 50/80 100/100 120/120 450/160 1200/180 (7) 50/80 90/100 120/120 450/160 950/180 "
    "(12) 50/80 70/100 120/120 300/160 700/180 (13) 50/100 90/120 300/160 550/180 "
    "(24) 50/120 220/140 450/160 500/180 950/220 1300/240 1800/280";

struct ParseCase {
  const char* text;
  const char* table;
  int timing;
};

TEST(Cutset, ParsesGroupsPairsAndTiming) {
  const ParseCase cases[] = {
      {"", kDefault, 0},
      {"x", kDefault, 0},
      {"*", kDefault, 0},  // one character counts as empty
      {nullptr, kDefault, 0},
      {"(6) 10/5 * (7) 3/4x", "(6) 10/5 (7) 3/4", 1},
      {"(6) (7) 1/2", "(7) 1/2", 0},  // a header without pairs leaves no group
      {"1/2 (9 3/4\t5/6\r\n*x junk 7 /8 8/ 9/-1", "(9) 3/4 5/6 9/-1", 1},
      {"(5) 2/3 (5)", "(5) 2/3", 0},
      {"(3) 99999999999/1", "(3) 2147483647/1", 0},  // saturates instead of wrapping
      {"()", "", 0},
  };
  for (const ParseCase& c : cases) {
    CutsetTable t;
    int timing = 0;
    ParseCutset(c.text, &t, &timing);
    EXPECT_EQ(Show(t), c.table) << (c.text ? c.text : "(null)");
    EXPECT_EQ(timing, c.timing) << (c.text ? c.text : "(null)");
  }
}

TEST(Cutset, AppendsWithoutClearing) {
  CutsetTable t;
  int timing = 0;
  ParseCutset("(1) 1/1", &t, &timing);
  ParseCutset("(2) 2/2", &t, &timing);
  EXPECT_EQ(Show(t), "(1) 1/1 (2) 2/2");
}

struct TileCase {
  const char* text;
  int pref, unknowns, nblk, points;
  int expect;
};

TEST(Cutset, ChoosesTileSize) {
  const TileCase cases[] = {
      {"", 48, 6, 300, 120, 48},  // 120/120: tiles from 120 points
      {"", 48, 6, 300, 119, 0},
      {"", 48, 6, 40, 80, 48},  // below the first pair: the first pair, 50/80
      {"", 48, 6, 40, 79, 0},
      {"", 48, 6, 5000, 180, 48},  // beyond every pair: the last, 1200/180
      {"", 48, 6, 5000, 179, 0},
      {"", 48, 6, 100, 100, 48},                // a equal to nblk is not above it: 100/100
      {"", 0, 6, 300, 100000, 0},               // a zero preference keeps every solve untiled
      {"(6) 1/10 (8) 1/20", 32, 7, 5, 15, 32},  // 7 between 6 and 8: the earlier group
      {"(8) 1/20 (6) 1/10", 32, 7, 5, 15, 0},
      {"(6) 1/10 (8) 1/20", 32, 0, 0, 10, 32},  // no block: key 0, nearest 6
  };
  for (const TileCase& c : cases) {
    CutsetTable t;
    int timing = 0;
    ParseCutset(c.text, &t, &timing);
    EXPECT_EQ(ChooseTileSize(t, c.pref, c.unknowns, c.nblk, c.points), c.expect)
        << "'" << c.text << "' k " << c.unknowns << " nblk " << c.nblk << " points " << c.points;
  }
  CutsetTable empty;
  EXPECT_EQ(ChooseTileSize(empty, 48, 6, 10, 0), 48);  // no table: the preference
}

}  // namespace
