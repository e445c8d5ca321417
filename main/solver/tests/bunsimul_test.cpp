#include "solver/bunsimul.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>

#include "solver/bundle.h"
#include "solver/tests/testpools.h"

namespace {

// The line holds the best time and the first five repetitions, with the
// four arguments, for both strategies and the edge sizes.
TEST(BundleSimulation, LineOfEachStrategy) {
  struct Case {
    int nBlk, nPts, blkRows, tileSize;
  } cases[] = {{3, 10, 6, 0},  {3, 10, 6, 7}, {3, 10, 6, 100},
               {2, 0, 6, 0},   {2, 0, 6, 5},  {0, 10, 6, 4}};
  for (int threads : {1, 4}) {
    UsePool pool(threads);
    for (const Case& k : cases) {
      Str line;
      RunBundleSimulation(k.nBlk, k.nPts, k.blkRows, k.tileSize, &line);
      const std::string args = "Args(" + std::to_string(k.nBlk) + "," + std::to_string(k.nPts) +
                               "," + std::to_string(k.blkRows) + "," +
                               std::to_string(k.tileSize) + "): ";
      const std::string n = "[0-9]+\\.[0-9]{2}";
      EXPECT_TRUE(std::regex_match(
          std::string(line.Text()),
          std::regex(n + " " + std::regex_replace(args, std::regex("[()]"), "\\$&") + n + " " + n +
                     " " + n + " " + n + " " + n)))
          << line.Text();
    }
  }
}

// The first number is the least of the seven times, so no listed one is
// below it; every time is a real duration.
TEST(BundleSimulation, BestIsTheLeastTime) {
  UsePool pool(4);
  for (int tile : {0, 16}) {
    Str line;
    RunBundleSimulation(20, 60, 6, tile, &line);
    std::istringstream in(line.Text());
    double best = -1, t = 0;
    std::string args;
    in >> best >> args;
    int listed = 0;
    while (in >> t) {
      ++listed;
      EXPECT_GE(t, best) << line.Text();
    }
    EXPECT_EQ(listed, 5);
    EXPECT_GE(best, 0.0);
    EXPECT_TRUE(std::isfinite(best));
  }
}

// Without a pool thread, or without the memory, the line says so.
TEST(BundleSimulation, ReportsWhatItCannotDo) {
  {
    UsePool none(0);
    Str line;
    RunBundleSimulation(3, 10, 6, 0, &line);
    EXPECT_STREQ(line.Text(), "Args(3,10,6,0): no pool thread to time");
  }
  UsePool pool(4);
  SetLayoutMemoryLimit(1000);
  Str line;
  RunBundleSimulation(3, 100, 6, 30, &line);
  SetLayoutMemoryLimit(0);
  EXPECT_STREQ(line.Text(), "Args(3,100,6,30): needs 0.8 MB, more than this machine can give");
}

}  // namespace
