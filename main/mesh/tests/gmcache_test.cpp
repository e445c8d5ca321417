// The mesh drawing cache: when an entry is reused and when rebuilt (undo and
// redo included), index widths, edges from the face flags, face and vertex
// normals against their plain forms, front faces, bounds, alignment, the
// buffer layout, and the bound-entry checks.
#include "mesh/data/gmcache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "core/base/globals.h"
#include "mesh/data/gmcache_pvt.h"
#include "mesh/data/meshgeom.h"
#include "mesh/tests/meshfixture.h"

namespace {

using ::testing::ElementsAre;

const Vector kPlain{0, 3, 0};

class GMCacheTest : public MeshTest {
protected:
  // A grid of n x n vertices in the z = 0 plane, two triangles per cell.
  int Grid(int n) {
    // For n = 3 this gives 9 vertices and 8 faces; n = 1 gives a single vertex and no faces.
    std::vector<Vector> v;
    std::vector<Face> f;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) v.push_back(Vector{double(x), double(y), 0});
    for (int y = 0; y + 1 < n; ++y)
      for (int x = 0; x + 1 < n; ++x) {
        const int a = y * n + x;
        // Counter-clockwise from +z, the diagonal a - (a + n + 1) hidden.
        f.push_back(Face{5, {a + 1, a + n + 1, a}});
        // Flag bits 0, 1 and 2 show the edges v0-v1, v1-v2 and v2-v0. For n = 2 the first face {1,
        // 3, 0} with flags 5 hides 3-0, and this one, {3, 2, 0} with flags 3, hides 0-3: the same
        // diagonal from both sides.
        f.push_back(Face{3, {a + n + 1, a + n, a}});
      }
    return MeshWith(v, f);
  }
  // An equal stamp means the entry was reused and a larger one that it was rebuilt. The row must
  // hold a mesh, since GetGMCache returns null for others.
  int64_t Stamp(int m, int frame = 0) { return GetGMCache(&scene, m, frame)->stamp; }
};

TEST_F(GMCacheTest, EntryIsRebuiltForEveryChangeTheKeyOrAWriteRecordSees) {
  const int m = Grid(3);
  const int64_t first = Stamp(m);
  EXPECT_EQ(Stamp(m, 40), first);  // a still mesh does not depend on the frame
  scene.Set(DT_VECTOR, &kPlain, sizeof kPlain, A_MESH, m, MeshF::Vertices, 4);
  EXPECT_EQ(Stamp(m), first);  // a plain write keeps the counts: the key cannot see it
  const double scale[3] = {1, 2, 1};
  SetMeshScale(&scene, m, scale);
  const int64_t scaled = Stamp(m);
  EXPECT_GT(scaled, first);
  // Ends the step here, so that the later UndoStep takes back the vertex move alone and leaves the
  // scale and the plain write standing.
  AcceptStep();
  SetMeshVertexWorldPos(&scene, m, 4, Vector{5, 5, 5}, 0);
  const int64_t moved = Stamp(m);
  EXPECT_GT(moved, scaled);
  double p[3];
  GMCache* c = GetGMCache(&scene, m, 0);
  c->UpdateVertices(0);
  c->GetVertex(4, p);
  EXPECT_THAT(std::vector<double>(p, p + 3), ElementsAre(5, 5, 5));
  UndoStep();
  const int64_t undone = Stamp(m);
  // Undo does not bring the old stamp back: the restored state counts as a new one, so a holder of
  // either earlier stamp can tell that the entry changed.
  EXPECT_GT(undone, moved);
  c = GetGMCache(&scene, m, 0);
  // The rebuilt entry has to bring its vertices up to date again before GetVertex can read them.
  c->UpdateVertices(0);
  c->GetVertex(4, p);
  EXPECT_EQ(p[1], 6);  // the plain write's (0, 3, 0) scaled by (1, 2, 1)
  RedoStep();
  EXPECT_GT(Stamp(m), undone);
  // Other rows and a new vertex count.
  const int other = Grid(2);
  const int64_t otherStamp = Stamp(other);
  // The 3 x 3 grid has vertices 0 to 8, so writing number 9 adds one and the count becomes 10,
  // while the other mesh's entry stays as it was.
  SetMeshVertexWorldPos(&scene, m, 9, Vector{1, 1, 1}, 0);
  EXPECT_EQ(Stamp(other), otherStamp);
  EXPECT_EQ(GetGMCache(&scene, m, 0)->vertexCount, 10);
  EXPECT_EQ(GetGMCache(&scene, 5, 0), nullptr);
  EXPECT_EQ(GetGMCache(&scene, -1, 0), nullptr);
}

TEST_F(GMCacheTest, IndicesAreSixteenBitUpTo65536Vertices) {
  for (int n : {65536, 65537}) {
    std::vector<Vector> v(n, Vector{0, 0, 0});
    // The face names the last vertex, so the largest index really occurs: n - 1 is 65535 for the
    // first mesh, the most 16 bits hold, and 65536 for the second, which would turn into 0 if cut
    // to 16 bits.
    const int m = MeshWith(v, {Face{7, {0, n - 2, n - 1}}});
    GMCache* c = GetGMCache(&scene, m, 0);
    c->UpdateTriangles();
    c->UpdateEdges();
    EXPECT_EQ(c->WideIndices(), n > 65536) << n;
    if (c->WideIndices()) {
      EXPECT_THAT(std::vector<uint32_t>(static_cast<uint32_t*>(c->triangles), static_cast<uint32_t*>(c->triangles) + 3),
                  ElementsAre(0, 65535, 65536));
      EXPECT_EQ(static_cast<uint32_t*>(c->edges)[5], 0u);  // the closing edge v2-v0
    } else {
      EXPECT_THAT(std::vector<uint16_t>(static_cast<uint16_t*>(c->triangles), static_cast<uint16_t*>(c->triangles) + 3),
                  ElementsAre(0, 65534, 65535));
    }
    EXPECT_EQ(c->edgeCount, 3);
  }
}

TEST_F(GMCacheTest, EdgesFollowTheFaceFlags) {
  const int m = Grid(2);  // one quad: flags 5 and 3 hide the shared diagonal
  GMCache* c = GetGMCache(&scene, m, 0);
  c->UpdateEdges();
  ASSERT_EQ(c->edgeCount, 4);
  // Two indices per edge, taken face by face in the order v0-v1, v1-v2, v2-v0 with hidden edges
  // left out. The first face gives 1-3 and 0-1, the second 3-2 and 2-0.
  const auto* e = static_cast<const uint16_t*>(c->edges);
  EXPECT_THAT(std::vector<int>(e, e + 8), ElementsAre(1, 3, 0, 1, 3, 2, 2, 0));
}

// A face naming a vertex past the end (from a damaged scene file) keeps its
// place but adds nothing: no triangle corner, edge or front mark outside
// the vertices, a zero normal; the good faces are untouched.
TEST_F(GMCacheTest, FacesWithIndicesOutsideTheVerticesAreEmptied) {
  const std::vector<Vector> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int m = MeshWith(v, {Face{7, {0, 1, 2}}, Face{7, {0, 2, 4000}}, Face{7, {-1, 1, 2}}});
  GMCache* c = GetGMCache(&scene, m, 0);
  EXPECT_EQ(c->badFaces, 2);
  ASSERT_EQ(c->faceCount, 3);
  c->UpdateVertices(0);
  c->UpdateTriangles();
  const auto* t = static_cast<const uint16_t*>(c->triangles);
  // A bad face becomes 0, 0, 0, a triangle without area. It still takes its three places, so face
  // f starts at 3 * f in the triangles and in the normals.
  EXPECT_THAT(std::vector<int>(t, t + 9), ElementsAre(0, 1, 2, 0, 0, 0, 0, 0, 0));
  c->UpdateEdges();
  EXPECT_EQ(c->edgeCount, 3);
  c->UpdateFaceNormals();
  EXPECT_NEAR(c->faceNormals[2], 1, 1e-3);  // the approximate reciprocal square root
  for (int k = 3; k < 9; ++k) EXPECT_EQ(c->faceNormals[k], 0);
  // The eye is above the good triangle, so face 0 must be marked while the emptied faces stay
  // unmarked from the same spot.
  const double eye[3] = {0.2, 0.2, 5};
  c->MarkFrontFaces(eye);
  EXPECT_TRUE(c->IsFrontFace(0));
  EXPECT_FALSE(c->IsFrontFace(1));
  EXPECT_FALSE(c->IsFrontFace(2));
  // Without vertices there is nothing to stand on: no faces at all.
  const int empty = MeshWith({}, {Face{7, {0, 1, 2}}});
  EXPECT_EQ(GetGMCache(&scene, empty, 0)->faceCount, 0);
}

TEST_F(GMCacheTest, VectorFaceNormalsAgreeWithThePlainOnes) {
  // The fixed seed gives the same points and faces on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-100, 100);
  const int nv = 301, nf = 1003;  // not a multiple of four: the tail too
  std::vector<double> vd(3 * nv);
  std::vector<float> vf(3 * nv);
  // The double keeps the drawn value and the float its rounding, so both precisions are tested on
  // the same points.
  for (int i = 0; i < 3 * nv; ++i) vf[i] = static_cast<float>(vd[i] = u(rng));
  std::vector<Face> faces(nf);
  for (int f = 0; f < nf; ++f) faces[f] = Face{7, {int(rng() % nv), int(rng() % nv), int(rng() % nv)}};
  faces[5] = Face{7, {3, 3, 9}};  // degenerate
  for (float sign : {1.0f, -1.0f}) {
    std::vector<float> n1(3 * nf), c1(3 * nf), n2(3 * nf), c2(3 * nf);
    GMFaceNormalsVecF(vf.data(), faces.data(), 0, nf, sign, n1.data(), c1.data());
    GMFaceNormalsPlainF(vf.data(), faces.data(), 0, nf, sign, n2.data(), c2.data());
    for (int i = 0; i < 3 * nf; ++i) {
      // The normals may differ slightly because the vector form uses an approximate reciprocal
      // square root; the second output has no such step and must be equal.
      EXPECT_NEAR(n1[i], n2[i], 1.0 / 2048) << i;
      EXPECT_EQ(c1[i], c2[i]) << i;
    }
    // Face 5 starts at float 15. With two equal corners its cross product is zero, and the result
    // must be a zero normal, not a division by zero.
    EXPECT_THAT(std::vector<float>(n1.begin() + 15, n1.begin() + 18), ElementsAre(0, 0, 0));
    GMFaceNormalsVecD(vd.data(), faces.data(), 0, nf, sign, n1.data(), c1.data());
    GMFaceNormalsPlainD(vd.data(), faces.data(), 0, nf, sign, n2.data(), c2.data());
    for (int i = 0; i < 3 * nf; ++i) EXPECT_NEAR(n1[i], n2[i], 1.0 / 2048) << i;
    const float* a = vf.data() + 3 * faces[0].v[0];
    const float* b = vf.data() + 3 * faces[0].v[1];
    const float* c = vf.data() + 3 * faces[0].v[2];
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // Agreement alone would not show a sign that is wrong in both forms, so the z of (b - a) x (c
    // - a) is worked out here for face 0: it keeps its sign for 1 and flips for -1.
    const float z = e1[0] * e2[1] - e1[1] * e2[0];
    EXPECT_EQ(n2[2] > 0, (z > 0) == (sign > 0));
  }
}

TEST_F(GMCacheTest, VertexNormalsAverageTheFaceNormals) {
  // Vertex 0 is the apex of a fan of `k` faces tilted alternately, vertex
  // `far` belongs to no face.
  for (int k : {10, 11}) {
    std::vector<Vector> v{{0, 0, 0}};
    std::vector<Face> f;
    for (int i = 0; i < k; ++i) {
      // Face i has two rim vertices of its own, 2i + 1 and 2i + 2, so only the apex is shared and
      // its normal depends on all k faces.
      v.push_back(Vector{std::cos(i * 0.5), std::sin(i * 0.5), i % 2 ? 0.3 : -0.3});
      v.push_back(Vector{std::cos(i * 0.5 + 0.2), std::sin(i * 0.5 + 0.2), 0});
      f.push_back(Face{7, {0, 2 * i + 1, 2 * i + 2}});
    }
    v.push_back(Vector{9, 9, 9});
    const int m = MeshWith(v, f);
    GMCache* c = GetGMCache(&scene, m, 0);
    c->UpdateVertices(1);
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < k; ++i)
      for (int a = 0; a < 3; ++a) sum[a] += c->faceNormals[3 * i + a];
    // The expected value is the plain mean, sum / k, without normalising, so the apex normal may
    // be shorter than 1.
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(c->vertexNormals[a], sum[a] / k, 1e-6) << k;
    const int far = static_cast<int>(v.size()) - 1;
    // A vertex that no face uses has nothing to average and gets +z. For k = 10 it is number 21 of
    // 22 vertices.
    EXPECT_THAT(std::vector<float>(c->vertexNormals + 3 * far, c->vertexNormals + 3 * far + 3), ElementsAre(0, 0, 1));
  }
}

TEST_F(GMCacheTest, StoredNormalsAreScaledByTheCofactorAndNormalised) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {Face{7, {0, 1, 2}}});
  // This normal lies in the plane of the triangle, whose own normal is +z, so a result computed
  // from the face could not pass for the stored one.
  const Vector n{1, 1, 0};
  for (int i = 0; i < 3; ++i) scene.Set(DT_VECTOR, &n, sizeof n, A_MESH, m, MeshF::Normals, i);
  const double scale[3] = {2, 1, 1};
  SetMeshScale(&scene, m, scale);
  GMCache* c = GetGMCache(&scene, m, 0);
  c->UpdateVertices(1);
  // (1·1·1, 1·2·1, 0) normalised.
  EXPECT_NEAR(c->vertexNormals[0], 1 / std::sqrt(5.0), 1e-6);
  // A component is multiplied by the scales of the other two axes: x by 1 * 1, y by 2 * 1. The
  // length of (1, 2, 0) is the square root of 5.
  EXPECT_NEAR(c->vertexNormals[1], 2 / std::sqrt(5.0), 1e-6);
  // With stored normals UpdateVertices has no need of face normals and leaves them unbuilt.
  EXPECT_EQ(c->faceNormals, nullptr);
}

TEST_F(GMCacheTest, FrontFacesFaceTheEyeAndFlipWithInvertedNormals) {
  const int m = Grid(80);  // 12482 faces: several pool chunks
  const double above[3] = {3, 3, 10}, below[3] = {3, 3, -10}, edgeOn[3] = {3, 3, 0};
  for (int invert : {0, 1}) {
    scene.SetInt(invert, A_MESH, m, MeshF::InvertNormals);
    // Dropping the entry makes the next GetGMCache build one that has the new InvertNormals value.
    DiscardMeshCache(&scene, m);
    GMCache* c = GetGMCache(&scene, m, 0);
    for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), TestPool()}) {
      // The pool is set for this one call: first null for a serial run, then the test pool. Both
      // must mark the same faces.
      ThePool = pool;
      c->MarkFrontFaces(invert ? below : above);
      ThePool = nullptr;
      int front = 0;
      for (int f = 0; f < c->faceCount; ++f) front += c->IsFrontFace(f);
      EXPECT_EQ(front, c->faceCount) << invert;
      // The marks of the call before are still in the entry, so a count of 0 also shows that
      // marking clears old marks.
      c->MarkFrontFaces(invert ? above : below);
      front = 0;
      for (int f = 0; f < c->faceCount; ++f) front += c->IsFrontFace(f);
      EXPECT_EQ(front, 0) << invert;
    }
    // The eye lies in the plane z = 0 of the grid, so the sign of its distance decides nothing,
    // and zero goes to the front side with either setting.
    c->MarkFrontFaces(edgeOn);  // seen edge-on counts as facing
    EXPECT_TRUE(c->IsFrontFace(0));
  }
}

// A cache file with points for frame 2 alone (each vertex at (7, 7, 7)):
// other frames keep the mesh's own scaled vertices, in either precision.
TEST_F(GMCacheTest, CacheFramesWithoutPointsKeepTheMeshsVertices) {
  // Only its address is used, as a reader handle that is not null.
  static int token;
  VertexCacheReaderHook hook;
  hook.reader = [](QilI*, const char*) -> void* { return &token; };
  // For frames other than 2 the loop ends at once and out is left untouched, so whatever the cache
  // put there beforehand remains.
  hook.readFrame = [](void*, int frame, const char*, int count, float* out, const int32_t*, const double*, int) {
    for (int i = 0; frame == 2 && i < 3 * count; ++i) out[i] = 7;
  };
  hook.readFrameD = [](void*, int frame, const char*, int count, double* out, const int32_t*, const double*, int) {
    for (int i = 0; frame == 2 && i < 3 * count; ++i) out[i] = 7;
  };
  InstallVertexCacheReaderHook(hook);
  const int m = MeshWith({{1, 2, 3}, {-4, 5, 6}});
  scene.SetString("points.pc2", A_MESH, m, MeshF::VertexCache);
  const double scale[3] = {2, 2, 2};
  SetMeshScale(&scene, m, scale);
  for (int doubles : {0, 1}) {
    for (int frame : {1, 2}) {
      // Made directly rather than through GetGMCache, so that the precision flag can be set before
      // the first update.
      GMCache c(&scene, m, frame);
      if (doubles) c.flags |= kGMDoublePrecision;
      c.UpdateVertices(0);
      double p[3];
      c.GetVertex(1, p);
      // Points from the cache file are taken as they are, 7 and not 14, while the mesh's own (-4,
      // 5, 6) is scaled by 2.
      const std::vector<double> want = frame == 2 ? std::vector<double>{7, 7, 7} : std::vector<double>{-8, 10, 12};
      EXPECT_EQ(std::vector<double>(p, p + 3), want) << doubles << " " << frame;
    }
  }
  // The hook is global, so an empty one is installed to keep later tests from reading through this
  // one.
  InstallVertexCacheReaderHook(VertexCacheReaderHook{});
}

TEST_F(GMCacheTest, BoxIsTheStoredBoxTimesTheScale) {
  const int m = MeshWith({{-1, 0, 2}, {3, 4, 5}});
  UpdateMeshBoundingBox(&scene, m);
  const double scale[3] = {2, -1, 0.5};
  SetMeshScale(&scene, m, scale);
  double box[6];
  GetGMCache(&scene, m, 0)->GetBoundingBox(box);
  // Both corners are multiplied and not sorted again: y from 0 to 4 times -1 gives -0.0 and -4, so
  // with a negative scale the low value can exceed the high one.
  EXPECT_THAT(std::vector<double>(box, box + 6), ElementsAre(-2, -0.0, 1, 6, -4, 2.5));
}

TEST_F(GMCacheTest, ArraysStartOn64ByteBoundaries) {
  for (int bytes : {1, 63, 64, 4096}) {
    void* p = GMAlignedAlloc(bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    std::memset(p, 0xAB, bytes);
    GMAlignedFree(p);
  }
  const int m = Grid(5);
  GMCache* c = GetGMCache(&scene, m, 0);
  c->UpdateVertices(1);
  c->UpdateTriangles();
  // The grid has 25 vertices, and room is made for 64.
  EXPECT_EQ(c->vertexCapacity, 64);
  for (const void* a : {static_cast<const void*>(c->verticesF), static_cast<const void*>(c->vertexNormals),
                        static_cast<const void*>(c->faceNormals), static_cast<const void*>(c->faceCenters), static_cast<const void*>(c->triangles)})
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
}

TEST(GMBufferLayoutTest, BlocksStartOnMultiplesOf64) {
  const struct {
    // Per vertex a position takes 12 bytes as floats or 24 as doubles, a normal 12, a texture
    // coordinate 8 and a colour 4. The total is rounded up as well: 384 + 40 = 424 becomes 448. A
    // block that is left out has offset 0.
    int vertices;
    bool doubles, normals, tex, colors;
    int64_t normalAt, texAt, colorAt, size;
  } cases[] = {
      {10, false, true, true, true, 128, 256, 384, 448},  // 120 -> 128, +120 -> 256, +80 -> 384, +40
      {10, true, false, true, false, 0, 256, 0, 384},     // 240 -> 256, +80 -> 336
      {0, false, false, false, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const GMBuffer b = GMBufferLayout(c.vertices, c.doubles, c.normals, c.tex, c.colors);
    EXPECT_EQ(b.normalOffset, c.normalAt);
    EXPECT_EQ(b.texOffset, c.texAt);
    EXPECT_EQ(b.colorOffset, c.colorAt);
    EXPECT_EQ(b.size, c.size);
  }
}

using GMCacheDeathTest = GMCacheTest;

TEST_F(GMCacheDeathTest, DestroyingABoundEntryAndNormalsWithoutVerticesDie) {
  const int m = Grid(2);
  // The block runs in a child process, so the failure ends that process and this test goes on with
  // its scene unchanged.
  EXPECT_DEATH(
      {
        auto c = std::make_unique<GMCache>(&scene, m, 0);
        c->Bind(GMC_BIND_VTX);
        c.reset();
      },
      "!bound");
  EXPECT_DEATH(GMCache(&scene, m, 0).Bind(GMC_BIND_NRM), "bind_which & GMC_BIND_VTX");
  GMCache c(&scene, m, 0);
  c.Bind(GMC_BIND_VTX | GMC_BIND_TEX);
  c.Bind(GMC_BIND_VTX);  // already bound: nothing more
  EXPECT_EQ(c.bound, GMC_BIND_VTX | GMC_BIND_TEX);
  // -1 has all bits set and so releases whatever is bound. Without it c would reach its destructor
  // still bound and fail the check tested above.
  c.Unbind(-1);
  EXPECT_EQ(c.bound, 0);
}

}  // namespace
