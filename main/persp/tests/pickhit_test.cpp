// Picking in the perspective view: the vertex projection and its twins, the
// mesh hit tests (box test, faces, edges, vertices, back faces) and the
// batch hit tests of the drawing passes.
#include "persp/pickhit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "camview/meshvtx.h"
#include "camview/tests/meshtest.h"
#include "core/cpufeatures.h"
#include "persp/perspect.h"

namespace {

ParallelPool* PoolOf(int threads) {
  static ParallelPool* pools[16] = {};
  if (!pools[threads]) {
    pools[threads] = new ParallelPool;  // workers live as long as the process
    ParallelPool::Init(pools[threads], threads);
  }
  return pools[threads];
}

// Projected outputs of one run, compared bit for bit.
struct Projected {
  std::vector<float> screen, camera;
  std::vector<uint8_t> bits;
  bool operator==(const Projected& o) const {
    return std::memcmp(screen.data(), o.screen.data(), screen.size() * 4) == 0 &&
           std::memcmp(camera.data(), o.camera.data(), camera.size() * 4) == 0 && bits == o.bits;
  }
};

Projected Project(ProjectParams p, int count, bool avx, ParallelPool* pool) {
  const int cap = MeshVertexCapacity(count);
  Projected out{std::vector<float>(3 * size_t(cap)), std::vector<float>(4 * size_t(cap)),
                std::vector<uint8_t>(size_t(cap) / 8)};
  p.screen = out.screen.data(), p.camera = out.camera.data(), p.visible = out.bits.data();
  p.vertexCount = count;
  const uint16_t saved = ProcessorFeatures();
  ProcessorFeatures() = avx ? saved : uint16_t(saved & ~PF_AVX);
  ParallelPVPrepVertex task(p);
  RunProjection(pool, &task, count);
  ProcessorFeatures() = saved;
  for (int i = count; i < cap; i++) {  // entries past the count are not part of the result
    std::fill_n(&out.screen[3 * size_t(i)], 3, 0.0f), std::fill_n(&out.camera[4 * size_t(i)], 4, 0.0f);
    out.bits[size_t(i) / 8] &= uint8_t(~(1u << (i % 8)));
  }
  return out;
}

// A unit projection: pixel = camera x / depth and y / depth, depth = -z.
ProjectParams UnitParams() {
  ProjectParams p;
  SetProjectTransform(&p, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}});
  p.sx = 1, p.sy = 1, p.sz = -1, p.nearLimit = 0.5f, p.kx = 1, p.ky = 1, p.ox = 0, p.oy = 0;
  return p;
}

TEST(PerspProjection, DepthVisibilityAndPixelLimits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float v[3];
    bool visible;
    float px, py, d;
  } cases[] = {
      {"on the eye plane: r = 1", {3, 4, 0}, false, 3, 4, 0},
      {"in front", {6, -3, -3}, true, 2, -1, 3},
      {"behind the eye", {6, -3, 3}, false, -2, 1, -3},
      {"at the near limit", {1, 1, -0.5f}, false, 2, 2, 0.5f},
      {"x at -30000", {-30000, 0, -1}, true, -30000, 0, 1},
      {"x at 30001", {30001, 0, -1}, false, 30001, 0, 1},
      {"y at 30000", {0, 30000, -1}, true, 0, 30000, 1},
      {"y at -30001", {0, -30001, -1}, false, 0, -30001, 1},
  };
  const int n = int(std::size(cases));
  std::vector<float> v;
  for (const Case& c : cases) v.insert(v.end(), c.v, c.v + 3);
  v.insert(v.end(), {nan, 0, -1});
  ProjectParams p = UnitParams();
  p.verticesF = v.data();
  for (bool avx : {false, true}) {
    const Projected r = Project(p, n + 1, avx, nullptr);
    for (int i = 0; i < n; i++) {
      const Case& c = cases[i];
      EXPECT_EQ((r.bits[i / 8] >> (i % 8)) & 1, c.visible) << c.what << (avx ? " avx" : " plain");
      EXPECT_EQ(r.screen[3 * i], c.px) << c.what;
      EXPECT_EQ(r.screen[3 * i + 1], c.py) << c.what;
      EXPECT_EQ(r.screen[3 * i + 2], c.d) << c.what;
      EXPECT_EQ(r.camera[4 * i + 2], c.v[2]) << c.what;
    }
    EXPECT_FALSE((r.bits[n / 8] >> (n % 8)) & 1) << "a NaN position is never visible";
  }
}

TEST(PerspProjection, TwinsAndThreadCountsAgreeBitForBit) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-40, 40);
  const int count = 100003;  // many quanta and a short last block
  std::vector<double> vd(3 * size_t(count));
  for (double& x : vd) x = u(rng);
  for (int i = 0; i < 200; i++) vd[3 * size_t(i) + 2] = 10;  // on the eye plane
  std::vector<float> vf(vd.begin(), vd.end());
  ProjectParams p;
  const double a = 0.3;
  SetProjectTransform(&p, Transform{{std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1, 1.5, -2, -10}});
  p.sx = 1.2f, p.sy = -2.1f, p.sz = -1, p.nearLimit = 0.25f;
  SetProjectPixels(&p, 640, 360, 1.7, std::vector<double>{0.1, -0.2}.data());
  struct Input {
    const char* what;
    const float* f;
    const double* d;
    int doubleWork;
  } inputs[] = {{"float", vf.data(), nullptr, 0}, {"double", nullptr, vd.data(), 0}, {"double work", nullptr, vd.data(), 1}};
  for (const Input& in : inputs) {
    p.verticesF = in.f, p.verticesD = in.d, p.doubleWork = in.doubleWork;
    const Projected reference = Project(p, count, false, nullptr);
    int visible = 0;
    for (uint8_t b : reference.bits) visible += __builtin_popcount(b);
    EXPECT_GT(visible, count / 4) << in.what;
    EXPECT_LT(visible, count) << in.what;
    EXPECT_TRUE(Project(p, count, true, nullptr) == reference) << in.what << ": the AVX twin differs";
    EXPECT_TRUE(Project(p, count, true, PoolOf(15)) == reference) << in.what << ": 15 threads differ";
    EXPECT_TRUE(Project(p, count, false, PoolOf(15)) == reference) << in.what << ": 15 threads, plain";
  }
}

// A window-less view at the origin looking along -z, 100 x 100 points with
// a 90-degree field of view: (x, y, -5) projects to (49.5 + 10x, 49.5 - 10y).
class PerspPickTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    SetLineHitTolerance(4);
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::copy(identity, identity + 12, view->viewLocation);
    view->fov = 2 * std::atan(1.0);
    view->lockObject = -1;
    view->clientWidth = view->clientHeight = 100;
    view->nearClip = 0.1;
    view->pickDiag[0] = 1, view->pickDiag[1] = -1, view->pickDiag[2] = -1;
  }
  PickRecord PickMesh(int mesh, int x, int y, int edgeMode = 0, int withVertices = 1, ParallelPool* pool = nullptr,
                      int* result = nullptr) {
    PickScratch s;
    s.view = view.get(), s.pool = pool;
    PickRecord r;
    const int hit = HitTestMesh(&s, mesh, 0, edgeMode, withVertices, x, y, &r);
    if (result) *result = hit;
    PickScratch::Release(&s);
    return r;
  }
  void SetBox(int mesh, Vector lo, Vector hi) {
    scene.Set(DT_VECTOR, &lo, sizeof lo, A_MESH, mesh, MeshF::BoxLow);
    scene.Set(DT_VECTOR, &hi, sizeof hi, A_MESH, mesh, MeshF::BoxHigh);
  }
  std::unique_ptr<Perspect> view;
};

// A front face: A (39.5, 59.5), B (59.5, 59.5), C (49.5, 39.5) on screen.
const Vector kA{-1, -1, -5}, kB{1, -1, -5}, kC{0, 1, -5};

TEST_F(PerspPickTest, BoxTestRejectsSixPixelsBeyondTheProjectedBox) {
  // The stored box spans pixels 40 .. 60 in x; lone vertices (radius 5, the
  // mesh under edit) stand left and right of it at 32.5 and 66.5.
  const int mesh = AddMesh({{-1.7, 0, -5}, {1.7, 0, -5}}, {});
  scene.SetInt(mesh, A_SCENE, ScnF::EditMesh);
  SetBox(mesh, {-1, -1, -5}, {1, 1, -5});
  struct Case {
    const char* what;
    int x;
    bool hit;
  } cases[] = {{"7 left: rejected", 33, false}, {"6 left: tested", 34, true},
               {"6 right: rejected", 66, false}, {"5 right: tested", 65, true}};
  for (const Case& c : cases) {
    int result = -1;
    const PickRecord r = PickMesh(mesh, c.x, 50, 0, 1, nullptr, &result);
    EXPECT_EQ(result, c.hit) << c.what;
    EXPECT_EQ(r.kind, c.hit ? kPickHitMeshVertex : 0) << c.what;
  }
  // All eight corners behind the eye: nothing is hit even over the vertices.
  SetBox(mesh, {-1, -1, 4}, {1, 1, 5});
  EXPECT_EQ(PickMesh(mesh, 34, 50).kind, 0);
  // Some corners behind: no rejection at all.
  SetBox(mesh, {-1, -1, -5}, {1, 1, 5});
  EXPECT_EQ(PickMesh(mesh, 33, 50).kind, kPickHitMeshVertex);
}

TEST_F(PerspPickTest, AVertexBeatsItsFaceWithinItsRadius) {
  // Mouse points inside the face near A (39.5, 59.5), at distances 2.55,
  // 3.54, 4.53 and 5.52 pixels: radius 5 for the mesh under edit, 2.6 else.
  const int mesh = AddMesh({kA, kB, kC}, {{7, {0, 1, 2}}});
  struct Case {
    int x;
    bool edit;
    int kind;
  } cases[] = {{42, false, kPickHitMeshVertex}, {43, false, kPickHitMesh}, {42, true, kPickHitMeshVertex},
               {44, true, kPickHitMeshVertex},   {45, true, kPickHitMesh},   {45, false, kPickHitMesh}};
  for (const Case& c : cases) {
    scene.SetInt(c.edit ? mesh : -1, A_SCENE, ScnF::EditMesh);
    const PickRecord r = PickMesh(mesh, c.x, 59);
    EXPECT_EQ(r.kind, c.kind) << c.x << (c.edit ? " edit" : "");
    EXPECT_EQ(r.item, mesh);
    EXPECT_EQ(r.subItem, 0) << c.x;  // vertex A or face 0
    EXPECT_NEAR(r.depth, c.kind == kPickHitMesh ? 5 : 5 * 0.99999, 1e-5) << c.x;
  }
  // Without vertices the face is the hit; outside it nothing is.
  EXPECT_EQ(PickMesh(mesh, 42, 59, 0, 0).kind, kPickHitMesh);
  EXPECT_EQ(PickMesh(mesh, 30, 30, 0, 1).kind, 0);
}

TEST_F(PerspPickTest, BackOnlyVerticesOfACulledMeshAreNeverHit) {
  // D (79.5, 49.5) lies only on a back face; B (59.5, 59.5) on the front
  // face and the back face; whatever the order of the faces.
  const Vector kD{3, 0, -5}, kE{3, 1, -5};
  const Face front{7, {0, 1, 2}}, back{7, {1, 4, 3}};
  for (bool backFirst : {false, true}) {
    for (int backFace : {0, 1}) {
      const int mesh = AddMesh({kA, kB, kC, kD, kE}, backFirst ? std::vector<Face>{back, front}
                                                               : std::vector<Face>{front, back});
      SetMeshInt(mesh, MeshF::BackFace, backFace);
      const bool culled = backFace == 0;
      const PickRecord d = PickMesh(mesh, 80, 50);
      EXPECT_EQ(d.kind, culled ? 0 : kPickHitMeshVertex) << backFirst << " culled " << culled;
      const PickRecord b = PickMesh(mesh, 60, 60);
      EXPECT_EQ(b.kind, kPickHitMeshVertex) << backFirst << " culled " << culled;
      EXPECT_EQ(b.subItem, 1);
      // Inside the back face (near D, E and B): only an unculled mesh hits it.
      const PickRecord f = PickMesh(mesh, 73, 49, 0, 0);
      EXPECT_EQ(f.kind, culled ? 0 : kPickHitMesh) << backFirst;
      // Inverted normals turn the front face into the back face.
      SetMeshInt(mesh, MeshF::InvertNormals, 1);
      EXPECT_EQ(PickMesh(mesh, 50, 52, 0, 0).kind, culled ? 0 : kPickHitMesh) << backFirst;
    }
  }
}

TEST_F(PerspPickTest, EdgeModesHonourTheEdgeFlags) {
  // Edge A-B (flag bit 0) runs along y = 59.5; the mouse 2 pixels above it.
  struct Case {
    int flags, edgeMode;
    bool hit;
  } cases[] = {{1, 1, true}, {6, 1, false}, {6, 2, true}, {0, 2, true}};
  for (const Case& c : cases) {
    const int mesh = AddMesh({kA, kB, kC}, {{c.flags, {0, 1, 2}}});
    const PickRecord r = PickMesh(mesh, 50, 57, c.edgeMode, 0);
    EXPECT_EQ(r.kind, c.hit ? kPickHitMesh : 0) << c.flags << " mode " << c.edgeMode;
  }
  // Beyond the tolerance (4) nothing is hit in any mode.
  const int mesh = AddMesh({kA, kB, kC}, {{7, {0, 1, 2}}});
  EXPECT_EQ(PickMesh(mesh, 50, 64, 2, 0).kind, 0);
}

TEST_F(PerspPickTest, ResultsAgreeAcrossThreadCountsAndTwins) {
  // A bumpy culled grid of 300 x 300 vertices with faces facing both ways.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> bump(-0.4, 0.4);
  const int n = 300;
  std::vector<Vector> verts;
  std::vector<Face> faces;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) verts.push_back({-3 + 6.0 * i / (n - 1), -3 + 6.0 * j / (n - 1), -6 + bump(rng)});
  for (int j = 0; j + 1 < n; j++)
    for (int i = 0; i + 1 < n; i++) {
      const int v = j * n + i;
      const bool flip = rng() % 3 == 0;
      faces.push_back({int(rng() % 8), {v, flip ? v + n : v + 1, flip ? v + 1 : v + n}});
      faces.push_back({int(rng() % 8), {v + 1, v + n + 1, v + n}});
    }
  const int mesh = AddMesh(verts, faces);
  scene.SetInt(mesh, A_SCENE, ScnF::EditMesh);
  const uint16_t saved = ProcessorFeatures();
  int hits = 0;
  for (int k = 0; k < 12; k++) {
    const int x = 20 + int(rng() % 60), y = 20 + int(rng() % 60), edgeMode = k % 3;
    ProcessorFeatures() = uint16_t(saved & ~PF_AVX);
    const PickRecord ref = PickMesh(mesh, x, y, edgeMode, 1, PoolOf(1));
    ProcessorFeatures() = saved;
    hits += ref.kind != 0;
    for (bool avx : {false, true}) {
      ProcessorFeatures() = avx ? saved : uint16_t(saved & ~PF_AVX);
      const PickRecord r = PickMesh(mesh, x, y, edgeMode, 1, PoolOf(15));
      ProcessorFeatures() = saved;
      EXPECT_EQ(r.kind, ref.kind) << x << "," << y << " mode " << edgeMode << (avx ? " avx" : "");
      EXPECT_EQ(r.subItem, ref.subItem) << x << "," << y << " mode " << edgeMode;
      EXPECT_EQ(r.depth, ref.depth) << x << "," << y << " mode " << edgeMode;
    }
  }
  EXPECT_GT(hits, 6);
}

TEST_F(PerspPickTest, BatchPrimitives) {
  // Screen positions of (x, y, -5): (49.5 + 10x, 49.5 - 10y), depth 5.
  const float tri[] = {-1, -1, -5, 1, -1, -5, 0, 1, -5};
  const float seg[] = {-1, 0, -5, 1, 0, -5};                  // y 49.5 from x 39.5 to 59.5
  const float same[] = {0, 0, -5, 0, 0, -6};  // both ends on (49.5, 49.5)
  const float dot[] = {0, 0, -5, 1, 0, -5, 2, 0, -5};  // (49.5, 49.5), (59.5, 49.5), (69.5, 49.5)
  struct Case {
    const char* what;
    int mode;
    const float* v;
    int count;
    int mx, my;
    bool hit;
  } cases[] = {
      {"triangle inside", kBatchTriangles, tri, 3, 50, 55, true},
      {"triangle outside", kBatchTriangles, tri, 3, 30, 55, false},
      {"segment within tolerance", kBatchSegments, seg, 2, 50, 53, true},
      {"segment at the tolerance", kBatchSegments, seg, 2, 50, 54, false},
      {"segment past its end", kBatchSegments, seg, 2, 63, 50, true},
      {"segment beyond its end", kBatchSegments, seg, 2, 64, 50, false},
      {"strip", kBatchStrip, dot, 3, 60, 50, true},
      {"point square corner", kBatchPoints, dot, 1, 46, 46, true},
      {"point beyond the square", kBatchPoints, dot, 1, 45, 50, false},
      {"segment of one pixel", kBatchSegments, same, 2, 50, 50, false},
      {"nothing mode", kBatchNone, tri, 3, 50, 55, false},
  };
  for (const Case& c : cases) {
    PickScratch s;
    s.view = view.get();
    PickRecord r;
    HitTestBatch(&s, c.mode, c.v, 0, c.count, 7, 1, 11, 3, POINT{c.mx, c.my}, &r);
    PickScratch::Release(&s);
    EXPECT_EQ(r.kind, c.hit ? 7 : 0) << c.what;
    if (c.hit) {
      EXPECT_EQ(r.item, 11) << c.what;
      EXPECT_EQ(r.subItem, 3) << c.what;
    }
  }
}

TEST_F(PerspPickTest, BatchDepthOrderAndTaggedItems) {
  // A segment over a triangle at the same depth wins by its depth factor;
  // the first of two equal hits stays.
  const float tri[] = {-1, -1, -5, 1, -1, -5, 0, 1, -5};
  const float seg[] = {-1, 0, -5, 1, 0, -5};
  PickScratch s;
  s.view = view.get();
  PickRecord r;
  HitTestBatch(&s, kBatchTriangles, tri, 0, 3, 4, 1, 1, 0, POINT{50, 50}, &r);
  PickScratch::Release(&s);
  HitTestBatch(&s, kBatchTriangles, tri, 0, 3, 4, 1, 2, 0, POINT{50, 50}, &r);
  PickScratch::Release(&s);
  EXPECT_EQ(r.item, 1);
  HitTestBatch(&s, kBatchSegments, seg, 0, 2, 8, 0.9999995, 5, 0, POINT{50, 50}, &r);
  PickScratch::Release(&s);
  EXPECT_EQ(r.kind, 8);
  EXPECT_LT(r.depth, 5);
  // Tagged vertices: the item of the primitive's first vertex.
  const float strip[] = {-3, 0, -5, -1, 0, -5, 1, 0, -5, 3, 0, -5};
  view->pickTags = {90, 91, 92, 93, 94, 95};
  struct Case {
    int mx, first, want;
  } cases[] = {{40, 0, 90}, {55, 0, 91}, {65, 0, 92}, {65, 2, 92}, {40, 2, -1}};
  for (const Case& c : cases) {
    PickRecord t;
    HitTestBatch(&s, kBatchStrip, strip, c.first, 4 - c.first, 2, 1, kPickTagItem, 0, POINT{c.mx, 50}, &t);
    PickScratch::Release(&s);
    EXPECT_EQ(t.item, c.want) << c.mx << " from " << c.first;
  }
}

TEST_F(PerspPickTest, ViewProjectionOfTheFreeAndTheLockedCamera) {
  view->clientWidth = 200;  // W / H = 2
  view->viewLocation[9] = 7;
  Transform out, proj;
  view->ViewProjection(0, &out, &proj);
  EXPECT_DOUBLE_EQ(proj.m[0], 1);
  EXPECT_DOUBLE_EQ(proj.m[4], -2);
  EXPECT_DOUBLE_EQ(proj.m[8], -1);
  EXPECT_DOUBLE_EQ(out.m[9], -7);
  Transform combined;
  view->ViewProjection(0, &combined, nullptr);
  EXPECT_DOUBLE_EQ(combined.m[4], -2);
  EXPECT_DOUBLE_EQ(combined.m[9], -7);
  // Locked to the scene's camera (at the origin, 90 degrees) the view's own
  // camera is not used; with position only its rotation stays.
  view->fov = 1;
  view->lockObject = cam.row;
  view->ViewProjection(0, &out, &proj);
  EXPECT_DOUBLE_EQ(out.m[9], 0);
  EXPECT_NEAR(proj.m[0], 1, 1e-12);
  view->lockPosOnly = 1;
  view->ViewProjection(0, &out, &proj);
  EXPECT_DOUBLE_EQ(out.m[9], 0);
  EXPECT_NEAR(proj.m[0], 1 / std::tan(0.5), 1e-12);
  view->lockObject = 99;  // a stale row: the free camera
  view->lockPosOnly = 0;
  view->ViewProjection(0, &out, &proj);
  EXPECT_DOUBLE_EQ(out.m[9], -7);
}

}  // namespace
