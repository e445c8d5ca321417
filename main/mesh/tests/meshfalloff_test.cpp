// Falloff by surface distance: distances along edges, not straight lines,
// the scale, the seam of a closed ring and the empty cases.
#include "mesh/meshfalloff.h"

#include "mesh/tests/meshfixture.h"

namespace {

using MeshFalloffTest = MeshTest;

// A strip folded in a U: vertex 5 is 1 from vertex 0 in space but 5 along
// the surface.
TEST_F(MeshFalloffTest, DistancesRunAlongTheSurface) {
  // A chain of unit edges out along y 0 and back along y 1 (faces with a
  // repeated corner are single edges).
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}},
                         {Face{7, {0, 1, 1}}, Face{7, {1, 2, 2}}, Face{7, {2, 3, 3}}, Face{7, {3, 4, 4}},
                          Face{7, {4, 5, 5}}});
  std::vector<float> w;
  SmoothVertexValues(&scene, m, {1, 0, 0, 0, 0, 0}, &w, 10);
  const float want[6] = {1, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f};
  ASSERT_EQ(w.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(w[i], want[i], 1e-6) << i;
  // The scale stretches the distances; beyond the radius the weight is 0.
  const Vector twice{2, 2, 2};
  scene.Set(DT_VECTOR, &twice, sizeof twice, A_MESH, m, MeshF::Scale);
  SmoothVertexValues(&scene, m, {1, 0, 0, 0, 0, 0}, &w, 8);
  const float scaled[6] = {1, 0.75f, 0.5f, 0.25f, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(w[i], scaled[i], 1e-6) << i;
}

// Two vertices at one position (a seam) share their value, so the falloff
// crosses the seam.
TEST_F(MeshFalloffTest, CrossesASeam) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {Face{7, {0, 1, 1}}, Face{7, {2, 3, 3}}});
  std::vector<float> w;
  SmoothVertexValues(&scene, m, {1, 0, 0, 0}, &w, 4);
  EXPECT_NEAR(w[2], 0.75f, 1e-6);
  EXPECT_NEAR(w[3], 0.5f, 1e-6);
}

TEST_F(MeshFalloffTest, NoSourceOrNoFaces) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {Face{7, {0, 1, 2}}});
  std::vector<float> w;
  SmoothVertexValues(&scene, m, {0, 0, 0}, &w, 5);
  EXPECT_EQ(w, std::vector<float>(3, 0.0f));
  const int bare = MeshWith({{0, 0, 0}, {1, 0, 0}});
  SmoothVertexValues(&scene, bare, {1, 0}, &w, 5);
  EXPECT_EQ(w, std::vector<float>(2, 0.0f));
}

}  // namespace
