// One-walk optional int reads against the two-walk reading they replace.
#include "scene/safeint.h"

#include <gtest/gtest.h>

#include "scene/scene.h"
#include "scene/types/datatypes.h"

namespace {

TEST(SafeIntOr, GivesWhatTheTypeThenTheValueGive) {
  Scene db;
  db.mondoDepth++;
  for (int t = 0; t < 2; t++) db.NewNodeTab(t);
  db.NewNodeTab(1, 0);
  db.Insert(6, 1, 0, 0);
  db.SetInt(7, 1, 0, 0);
  db.SetDouble(2.5, 1, 0, 1);  // slot 2 stays empty
  int32_t def = -1;
  db.NewList(DT_INT, &def, 4, 1, 0, 3);
  db.SetInt(11, 1, 0, 3, 0);
  db.NewNodeTab(1, 0, 4);
  db.Insert(1, 1, 0, 4, 0);
  db.SetInt(-5, 1, 0, 4, 0);
  db.Set(DT_NUL, nullptr, 0, 1, 0, 5);
  db.mondoDepth--;
  const struct { int a0, a1, a2, a3; int want; } cases[] = {
      {1, 0, 0, -1, 7},     // an int
      {1, 0, 1, -1, -99},   // a double
      {1, 0, 2, -1, -99},   // an empty slot
      {1, 0, 3, 0, 11},     // a list element
      {1, 0, 3, 4, -1},     // past the list's end: its default
      {1, 0, 3, -1, -99},   // the list itself
      {1, 0, 4, 0, -5},     // a table deeper down
      {1, 0, 4, -1, -99},   // the table itself
      {1, 0, 5, -1, -99},   // a null datum
      {1, 0, 6, -1, -99},   // past the row's slots
      {1, 3, 0, -1, -99},   // past the table's rows
      {1, 0, 0, 2, -99},    // indices after a value
      {1, 0, -7, -1, -99},  // a negative index
      {1, 0, 0, -2, -99},   // a negative index after a value: not the path's end
      {5, 0, 0, -1, -99},   // past the root
      {-1, 0, 0, -1, -99},  // the root
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a0 << ", " << c.a1 << ", " << c.a2 << ", " << c.a3);
    const int twoWalks = db.GetSafeType(c.a0, c.a1, c.a2, c.a3) == DT_INT ? db.GetInt(c.a0, c.a1, c.a2, c.a3) : -99;
    EXPECT_EQ(twoWalks, c.want);
    EXPECT_EQ(SafeIntOr(&db, -99, c.a0, c.a1, c.a2, c.a3), c.want);
  }
}

}  // namespace
