// The rules of a mesh's geometry where it enters: each broken one named.
#include "scene/meshrowcheck.h"

#include <gtest/gtest.h>

#include "core/base/str.h"

namespace {

// Runs CheckMeshGeometry over small hand-made views and compares both its result and the text it
// leaves in `why`. A view with no expected problem must pass, and each of the others breaks one
// rule, so the message shows which check refused it.
TEST(MeshRowCheck, EachBrokenRuleIsNamed) {
  const Face faces[2] = {{7, {0, 1, 2}}, {7, {2, 3, 0}}};
  // Selections must rise strictly, so a repeated 3 is refused. The ascending list serves twice:
  // both entries fit 4 vertices, but as faces only the first fits a count of 2.
  const int32_t ascending[2] = {1, 3}, unsorted[2] = {3, 3}, negative[1] = {-1};
  const struct {
    MeshGeometryView view;
    const char* problem;  // null: keeps the rules
  } cases[] = {
      {{4, faces, 2, 4, 0, 4, ascending, 2, ascending, 1}, nullptr},
      {{4, faces, 2, 0, 0, 0, nullptr, 0, nullptr, 0}, nullptr},
      {{3, faces, 2, 0, 0, 0, nullptr, 0, nullptr, 0}, "face 1 names vertex 3 of 3"},
      // Small on disk, huge in memory: refused by the count alone.
      {{kMaxMeshVertices + 1, nullptr, 0, 0, 0, 0, nullptr, 0, nullptr, 0}, "16777217 vertices, more than 16777216"},
      {{kMaxMeshVertices, nullptr, 0, 0, 0, 0, nullptr, 0, nullptr, 0}, nullptr},
      {{4, faces, 2, 3, 0, 0, nullptr, 0, nullptr, 0}, "3 normals for 4 vertices"},
      {{4, faces, 2, 0, 5, 0, nullptr, 0, nullptr, 0}, "5 texture coordinates for 4 vertices"},
      {{4, faces, 2, 0, 0, 1, nullptr, 0, nullptr, 0}, "1 vertex colours for 4 vertices"},
      {{4, faces, 2, 0, 0, 0, unsorted, 2, nullptr, 0}, "selected vertex 3 follows 3"},
      {{4, faces, 2, 0, 0, 0, negative, 1, nullptr, 0}, "selected vertex -1 of 4"},
      {{4, faces, 2, 0, 0, 0, nullptr, 0, ascending, 2}, "selected face 3 of 2"},
  };
  for (const auto& c : cases) {
    Str why;
    EXPECT_EQ(CheckMeshGeometry(c.view, &why), c.problem == nullptr) << why.Text();
    if (c.problem) {
      EXPECT_STREQ(why.Text(), c.problem);
    }
  }
}

}  // namespace
