// The key behind and ahead of a frame, both tracking directions.
#include "tracker/keyframes.h"

#include <gtest/gtest.h>

namespace {

// Tracking backward swaps the sides: from 15, the key behind is 10 forward but 20 backward. A
// frame on a key returns that key, and a side without keys gives -1.
TEST(NearestKeyInList, Table) {
  const int keys[] = {10, 20, 30};
  struct Case {
    int f;
    bool backward, ahead;
    int expect;
  } cases[] = {
      {15, false, false, 10}, {15, false, true, 20}, {15, true, false, 20}, {15, true, true, 10},
      {20, false, false, 20}, {20, false, true, 20}, {20, true, false, 20}, {5, false, false, -1},
      {5, false, true, 10},   {35, false, true, -1}, {35, true, false, -1}, {35, true, true, 30},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NearestKeyInList(keys, 3, c.f, c.backward, c.ahead), c.expect)
        << c.f << " " << c.backward << " " << c.ahead;
  // The array still holds three keys; the zero count alone makes it empty.
  EXPECT_EQ(NearestKeyInList(keys, 0, 15, false, false), -1) << "no keys: none, even if tracked";
}

}  // namespace
