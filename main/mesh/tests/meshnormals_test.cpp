// Smooth normals from faces, one vertex's scale-corrected normal, and the
// texture query.
#include "mesh/meshnormals.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mesh/tests/meshfixture.h"

namespace {

// Each test builds its own mesh in the fixture's scene, calls the function under test and reads
// the result back from the mesh's stored fields or an output argument.
class MeshNormalsTest : public MeshTest {
 protected:
  Vector NormalAt(int m, int i) {
    Vector n;
    scene.Get(DT_VECTOR, &n, sizeof n, A_MESH, m, MeshF::Normals, i);
    return n;
  }
  // The tolerance is absolute and only a few rounding steps wide for components near 1, so it
  // suits vectors of about unit length. A NaN component fails too, which matters for the zero
  // normals expected below.
  void ExpectVector(const Vector& got, const Vector& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-15) << what;
    EXPECT_NEAR(got.y, want.y, 1e-15) << what;
    EXPECT_NEAR(got.z, want.z, 1e-15) << what;
  }
  // The corner (vertex 0) of three faces along the axes' planes, whose unit
  // normals are (1, 0, 0), (0, 1, 0) and (0, 0, 1); vertex 4 no face uses.
  int Corner() {
    // The winding sets the sign: face (0, 2, 3) gives (0, 1, 0) x (0, 0, 1) = (1, 0, 0). Reversing
    // a face would flip its normal and change every mean taken at the corner.
    return MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}},
                    {{7, {0, 2, 3}}, {7, {0, 3, 1}}, {7, {0, 1, 2}}});
  }
};

TEST_F(MeshNormalsTest, SmoothNormalsAreTheMeanOfTheFacesUnitNormals) {
  const int m = Corner();
  CreateSmoothNormals(&scene, m);
  // The count covers vertex 4 as well: normals are stored per vertex, whether or not a face uses
  // it.
  ASSERT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Normals), 5);
  const double third = 1.0 / 3;
  ExpectVector(NormalAt(m, 0), {third, third, third}, "corner");
  const Vector c = NormalAt(m, 0);
  // The mean is not brought back to unit length: (1, 1, 1) / 3 has length sqrt(3) / 3, about
  // 0.577.
  EXPECT_NEAR(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), 0.5773502691896258, 1e-15);
  // Vertex 1 sits on the faces with normals (0, 1, 0) and (0, 0, 1).
  ExpectVector(NormalAt(m, 1), {0, 0.5, 0.5}, "edge");
  // With no faces to average, the result must be a plain zero, not the NaN of 0 / 0.
  ExpectVector(NormalAt(m, 4), {0, 0, 0}, "unused");
}

TEST_F(MeshNormalsTest, FlatSquareAndDegenerateFaces) {
  // Two coplanar triangles facing +z; a third, collinear face on vertex 0
  // adds a zero normal but counts in its mean.
  const int square = MeshWith({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  CreateSmoothNormals(&scene, square);
  for (int i = 0; i < 4; ++i) ExpectVector(NormalAt(square, i), {0, 0, 1}, "square");
  const int thin = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}}, {{7, {0, 1, 2}}, {7, {0, 3, 4}}});
  CreateSmoothNormals(&scene, thin);
  // Vertex 0 averages (0, 0, 1) and (0, 0, 0) over two faces, giving 0.5; leaving the collinear
  // face out would give 1.
  ExpectVector(NormalAt(thin, 0), {0, 0, 0.5}, "degenerate counted");
  ExpectVector(NormalAt(thin, 3), {0, 0, 0}, "degenerate only");
}

TEST_F(MeshNormalsTest, SmoothNormalsEmptyTheOriginalNumbersAndAreOneUndoStep) {
  const int m = Corner();
  for (int i = 0; i < 5; ++i) scene.SetInt(i, A_MESH, m, MeshF::SourceNormals, i);
  // Closes the setup as a step of its own, so the undo below takes back only the smoothing.
  AcceptStep();
  CreateSmoothNormals(&scene, m);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::SourceNormals), 0);
  AcceptStep();
  UndoStep();
  // One undo must both remove the new normals and restore the five source numbers.
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Normals), 0);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::SourceNormals), 5);
  // A mesh without faces gets zero normals.
  const int bare = MeshWith({{0, 0, 0}, {1, 0, 0}});
  CreateSmoothNormals(&scene, bare);
  ASSERT_EQ(scene.GetSafeCount(A_MESH, bare, MeshF::Normals), 2);
  ExpectVector(NormalAt(bare, 1), {0, 0, 0}, "bare");
}

TEST_F(MeshNormalsTest, VertexNormalIsCorrectedForTheScale) {
  const double r5 = 1 / std::sqrt(5.0);
  // The stored normal is divided by the scale per axis, then normalised: (1, 1, 0) under scale (2,
  // 1, 1) becomes (0.5, 1, 0), which is (1, 2, 0) / sqrt(5). The second case shows that the length
  // is normalised even at unit scale.
  const struct {
    Vector scale, stored, want;
  } cases[] = {
      {{2, 1, 1}, {1, 1, 0}, {r5, 2 * r5, 0}},
      {{1, 1, 1}, {0, 0, 3}, {0, 0, 1}},
      {{1, 1, 4}, {1, 0, 1}, {4 / std::sqrt(17.0), 0, 1 / std::sqrt(17.0)}},
  };
  for (const auto& k : cases) {
    // A single vertex without faces, so the answer can come only from the stored normal.
    const int m = MeshWith({{0, 0, 0}});
    scene.Set(DT_VECTOR, &k.scale, sizeof k.scale, A_MESH, m, MeshF::Scale);
    scene.Set(DT_VECTOR, &k.stored, sizeof k.stored, A_MESH, m, MeshF::Normals, 0);
    Vector out;
    EXPECT_EQ(GetMeshVertexNormal(&scene, m, 0, &out), 1);
    ExpectVector(out, k.want, "scaled");
  }
}

TEST_F(MeshNormalsTest, VertexNormalWithoutStoredNormals) {
  const int m = Corner();
  const double u = 1 / std::sqrt(3.0);
  // Here the normal comes from the faces and, unlike the smooth normals, has unit length. Vertex 3
  // lies on the faces facing +x and +y, hence (1, 1, 0) / sqrt(2). Vertex 4 has no face: the
  // result is 0 and the output falls back to (0, 0, 1).
  const struct {
    int vertex, result;
    Vector want;
  } cases[] = {{0, 1, {u, u, u}}, {3, 1, {std::sqrt(0.5), std::sqrt(0.5), 0}}, {4, 0, {0, 0, 1}}};
  for (const auto& k : cases) {
    // Starts at a value no case expects, so an output left unwritten fails, also where the result
    // is 0.
    Vector out{9, 9, 9};
    EXPECT_EQ(GetMeshVertexNormal(&scene, m, k.vertex, &out), k.result) << k.vertex;
    EXPECT_NEAR(out.x, k.want.x, 1e-15) << k.vertex;
    EXPECT_NEAR(out.y, k.want.y, 1e-15) << k.vertex;
    EXPECT_NEAR(out.z, k.want.z, 1e-15) << k.vertex;
  }
  // Two faces of opposite winding cancel: no direction.
  const int flat = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{7, {0, 1, 2}}, {7, {0, 2, 1}}});
  Vector out;
  EXPECT_EQ(GetMeshVertexNormal(&scene, flat, 0, &out), 0);
  ExpectVector(out, {0, 0, 1}, "cancelled");
}

TEST_F(MeshNormalsTest, HasTextureForFullOrCompactData) {
  const int plain = MeshWith({{0, 0, 0}});
  const int full = MeshWith({{0, 0, 0}});
  const int compact = MeshWith({{0, 0, 0}});
  const unsigned char bytes[4] = {1, 2, 3, 4};
  // Each mesh gets just one of the two fields, so either alone must be enough for a yes.
  scene.Set(DT_TEXTURE, bytes, sizeof bytes, A_MESH, full, MeshF::TexImage);
  scene.Set(DT_TEXTURE, bytes, sizeof bytes, A_MESH, compact, MeshF::TexCompact);
  EXPECT_EQ(MeshHasTexture(&scene, plain), 0);
  EXPECT_EQ(MeshHasTexture(&scene, full), 1);
  EXPECT_EQ(MeshHasTexture(&scene, compact), 1);
}

}  // namespace
