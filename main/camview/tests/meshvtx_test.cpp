// The mesh vertex tasks: visibility rules, rounding, the 360-VR seam, the
// quanta, and the vector kernels against their plain twins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "camview/meshvtx.h"
#include "camview/meshvtx_pvt.h"
#include "camview/solidmesh.h"
#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "core/parallel.h"

namespace {

// A Transform lists nine rotation and scale entries first and the translation last, so the tests
// below move the camera by changing only the last three numbers.
const Transform kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};

// Holds output by vertex index: the pixel x, y and depth of vertex i start at xyz[3 * i], and its
// visibility is one bit, lowest bit first. Vertex 10, for instance, is bit 2 of byte 1.
struct Projected {
  std::vector<float> xyz;  // mode 2 triples
  std::vector<uint8_t> bits;
  bool Visible(int i) const { return bits[i / 8] >> (i % 8) & 1; }
};

// Projects camera-space points (identity transform) with a 90-degree
// camera: aspect 1, view scale 100 and offset 100, near clip 0.01.
Projected ProjectC(const std::vector<float>& pts, double k, double anamorphic = 0,
                   double nearClip = 0.01) {
  int n = static_cast<int>(pts.size() / 3);
  Projected out;
  // The buffers are sized by the capacity and not by n, because the task fills whole batches,
  // padding lanes included.
  out.xyz.assign(3 * MeshVertexCapacity(n), -1);
  // 0xAA presets bits 1, 3, 5 and 7 of each byte. A task that left the padding lanes alone would
  // therefore fail the lane check in VisibilityRules.
  out.bits.assign(MeshVertexCapacity(n) / 8, 0xAA);
  std::vector<float> cam(4 * MeshVertexCapacity(n));
  float scale[2] = {100, 100}, offset[2] = {100, 100};
  // The null first argument selects the float vertices that follow it. The field of view is 2 *
  // atan(1), or 90 degrees, which makes the focal factor 1.
  ParallelCMeshVertex task(nullptr, pts.data(), scale, offset, kIdentity, k, 1.0, nearClip,
                           anamorphic, MakeMeshProjRecord(std::atan(1.0) * 2, 1.0),
                           out.bits.data(), cam.data(), out.xyz.data(), kMeshVtxDepth);
  RunCMeshVertexTask(&task, n);
  return out;
}

struct VisCase {
  const char* what;
  float x, y, z;
  double k, anamorphic;
  bool visible;
};

// With radial term k the distorted radius r * (1 + k * r2) stops growing where 1 + 3 * k * r2 = 0.
// For k = -0.2 that is r2 = 5/3, so 1.2 squared (1.44) stays visible and 1.3 squared (1.69) does
// not. The pixel cases follow from 100 + 100 * 298 = 29900 on x and 100 - 100 * 301 = -30000 on y.
// The anamorphic value is added to the depth used for y: 0.3 - 0.5 is negative and hides the
// point, 1 - 0.5 does not.
TEST(MeshVertex, VisibilityRules) {
  const VisCase cases[] = {
      {"ahead", 0, 0, -1, 0, 0, true},
      {"zero depth", 0.5f, 0.5f, 0, 0, 0, false},
      {"behind", 0, 0, 1, 0, 0, false},
      {"k -0.2, r2 1.44 folds not", 1.2f, 0, -1, -0.2, 0, true},
      {"k -0.2, r2 1.69 beyond 5/3", 1.3f, 0, -1, -0.2, 0, false},
      {"k -0.2, r2 1.69 on y", 0, 1.3f, -1, -0.2, 0, false},
      {"k +0.2 never folds", 1.3f, 0, -1, 0.2, 0, true},
      {"29900 px", 298, 0, -1, 0, 0, true},
      {"30200 px", 301, 0, -1, 0, 0, false},
      {"-30000 px on y", 0, 301, -1, 0, 0, true},
      {"-30100 px on y", 0, 302, -1, 0, 0, false},
      {"between the anamorphic centres", 0, 0, -0.3f, 0, -0.5, false},
      {"beyond both anamorphic centres", 0, 0, -1, 0, -0.5, true},
      {"anamorphic depth exactly 0", 0, 0.1f, -0.5f, 0, -0.5, false},
  };
  for (const VisCase& c : cases) {
    Projected p = ProjectC({c.x, c.y, c.z}, c.k, c.anamorphic);
    EXPECT_EQ(p.Visible(0), c.visible) << c.what;
    // Hidden vertices must still get finite numbers, even at zero depth, where a plain division
    // would give infinity or NaN.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(p.xyz[i])) << c.what;
    for (int i = 1; i < 8; ++i) EXPECT_FALSE(p.Visible(i)) << c.what << ": lane " << i;
  }
}

TEST(MeshVertex, PixelsAndDepth) {
  // Aspect 1, focal factor 1: x = 100 + 100 x / -z, y = 100 - 100 y / -z.
  Projected p = ProjectC({0.5f, 0.25f, -2, -1, -1, -1}, 0);
  // The first point gives x = 100 + 100 * 0.5 / 2 = 125 and y = 100 - 100 * 0.25 / 2 = 87.5. Pixel
  // y grows downwards, so the second point, below the axis, lands at 200.
  EXPECT_FLOAT_EQ(p.xyz[0], 125);
  EXPECT_FLOAT_EQ(p.xyz[1], 87.5f);
  EXPECT_FLOAT_EQ(p.xyz[2], 2);
  EXPECT_FLOAT_EQ(p.xyz[3], 0);
  EXPECT_FLOAT_EQ(p.xyz[4], 200);
  // The anamorphic distance moves the vertical centre only.
  Projected a = ProjectC({0.5f, 0.5f, -2}, 0, 2);
  EXPECT_FLOAT_EQ(a.xyz[0], 125);
  // The vertical divisor is the depth plus the anamorphic distance, 2 + 2 = 4, so y = 100 - 100 *
  // 0.5 / 4 = 87.5. Without the distance it would be 75.
  EXPECT_FLOAT_EQ(a.xyz[1], 87.5f);
}

TEST(MeshVertex, ModeZeroRoundsHalvesToEven) {
  // x = offset + scale * x / -z with scale 1: the offsets put every value
  // on a half.
  std::vector<float> pts = {0, 0, -1, 1, 0, -1, 2, 0, -1, -1, 0, -1};
  float scale[2] = {1, 1}, offset[2] = {0.5f, 2.5f};
  // Integer mode writes x, y pairs with no depth, and the array has room for a full batch of 64.
  int32_t xy[2 * 64] = {};
  uint8_t bits[8] = {};
  ParallelCMeshVertex task(nullptr, pts.data(), scale, offset, kIdentity, 0, 1.0, 0.01, 0,
                           MakeMeshProjRecord(std::atan(1.0) * 2, 1.0), bits, nullptr, xy,
                           kMeshVtxInt);
  task.Run(0, 4, 0);
  const int32_t wantX[] = {0, 2, 2, 0};  // 0.5, 1.5, 2.5, -0.5
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(xy[2 * i], wantX[i]) << i;
    EXPECT_EQ(xy[2 * i + 1], 2) << i;  // 2.5
  }
  // NaN and values past the int32 range, whose top is 2147483647, give INT32_MIN, the same result
  // as the x86 float-to-integer instructions.
  EXPECT_EQ(MeshRoundPixel(std::numeric_limits<float>::quiet_NaN()), INT32_MIN);
  EXPECT_EQ(MeshRoundPixel(3e9f), INT32_MIN);
}

TEST(MeshVertex, DoubleVerticesTakeTheTransform) {
  // Camera 5 units up the z axis looking down -z: camera space = p - (0, 0, 5).
  Transform camXform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -5}};
  std::vector<double> pts = {1, 0, 0};
  float scale[2] = {100, 100}, offset[2] = {0, 0};
  float xyz[3 * 64];
  float cam[4 * 64];
  uint8_t bits[8] = {};
  ParallelCMeshVertex task(pts.data(), nullptr, scale, offset, camXform, 0, 1.0, 0.01, 0,
                           MakeMeshProjRecord(std::atan(1.0) * 2, 1.0), bits, cam, xyz,
                           kMeshVtxDepth);
  task.Run(0, 1, 0);
  EXPECT_EQ(bits[0], 1);
  // The point becomes (1, 0, -5) in camera space, so x = 0 + 100 * 1 / 5 = 20. The stored depth is
  // the positive 5, while the camera-space z keeps its sign.
  EXPECT_FLOAT_EQ(xyz[0], 20);
  EXPECT_FLOAT_EQ(xyz[2], 5);
  EXPECT_FLOAT_EQ(cam[2], -5);
  EXPECT_EQ(cam[3], 0);
}

TEST(MeshVertex, CityModelsKeepKilometreCoordinatesPrecise) {
  // A vertex a thousand kilometres out, seen from a camera beside it.
  Transform camXform{{1, 0, 0, 0, 1, 0, 0, 0, 1, -1e6, 0, -5}};
  std::vector<double> pts = {1e6 + 0.3, 0, 0};
  float scale[2] = {100, 100}, offset[2] = {0, 0};
  // Near 1e6 a float steps by 0.0625, so narrowing before the transform turns 0.3 into 0.3125.
  // With cityModels set the translation is applied in double precision first, and the small
  // difference then survives the narrowing.
  for (int city : {0, 1}) {
    float xyz[3 * 64], cam[4 * 64];
    uint8_t bits[8] = {};
    ParallelCMeshVertex task(pts.data(), nullptr, scale, offset, camXform, 0, 1.0, 0.01, 0,
                             MakeMeshProjRecord(std::atan(1.0) * 2, 1.0), bits, cam, xyz,
                             kMeshVtxDepth);
    task.cityModels = city;
    task.Run(0, 1, 0);
    // In single precision 1000000.3 is 1000000.3125.
    EXPECT_FLOAT_EQ(cam[0], city ? 0.3f : 0.3125f) << city;
  }
}

// A lens that refuses every point beyond radius 1 and doubles the rest.
class DoublingLens : public Map3DLensEngine {
 public:
  bool Distorts() const override { return true; }
  bool Distort(double* x, double* y, double) const override {
    // The radius is tested before the point is doubled, since x and y are changed in place. A
    // refused point is doubled as well, so callers must go by the return value.
    bool ok = *x * *x + *y * *y <= 1;
    *x *= 2, *y *= 2;
    return ok;
  }
  bool Undistort(double* x, double* y, double) const override {
    *x /= 2, *y /= 2;
    return true;
  }
};

TEST(MeshVertex, LensEngineMapsAndRefuses) {
  std::vector<float> pts = {0.25f, 0, -1, 2, 0, -1};
  DoublingLens lens;
  float scale[2] = {100, 100}, offset[2] = {100, 100};
  float xyz[3 * 64];
  uint8_t bits[8] = {};
  ParallelSLMeshVertex task(nullptr, pts.data(), &lens, scale, offset, 1.0, 1.0, 0.01, 0,
                            kIdentity, MakeMeshProjRecord(std::atan(1.0) * 2, 1.0), bits,
                            nullptr, xyz, kMeshVtxDepth);
  task.Run(0, 2, 0);
  EXPECT_EQ(bits[0], 1);  // the second has no mapping
  // The lens doubles 0.25 to 0.5, giving 100 + 100 * 0.5 = 150. The plain run below gives 125 for
  // the same point.
  EXPECT_FLOAT_EQ(xyz[0], 150);
  // Without an engine the task is the plain perspective.
  ParallelSLMeshVertex plain(nullptr, pts.data(), nullptr, scale, offset, 1.0, 1.0, 0.01, 0,
                             kIdentity, MakeMeshProjRecord(std::atan(1.0) * 2, 1.0), bits,
                             nullptr, xyz, kMeshVtxDepth);
  plain.Run(0, 2, 0);
  EXPECT_EQ(bits[0], 3);
  EXPECT_FLOAT_EQ(xyz[0], 125);
}

// The full turn spans the width and pixel centres sit on whole numbers, so x runs from -0.5 to
// 199.5, with straight ahead at 100 - 0.5. Directly behind, the sign of x picks the edge.
TEST(MeshVertex, VrSeamAndCentre) {
  struct Case {
    const char* what;
    float x, y, z;
    float wantX, wantY;
  } cases[] = {
      {"straight ahead", 0, 0, -1, 99.5f, 24.5f},
      {"behind, +0 x: right edge", 0.0f, 0, 1, 199.5f, 24.5f},
      {"behind, a hair left: left edge", -1e-6f, 0, 1, -0.5f, 24.5f},
      {"straight up: top row", 0, 1, -1e-6f, 99.5f, -0.5f},
  };
  for (const Case& c : cases) {
    float pts[3] = {c.x, c.y, c.z};
    float xyz[3 * 64];
    uint8_t bits[8] = {};
    ParallelVRMeshVertex task;
    task.fverts = pts;
    task.width = 200, task.height = 50;
    task.visBits = bits;
    task.projected = xyz;
    task.Run(0, 1, 0);
    EXPECT_NEAR(xyz[0], c.wantX, 1e-3) << c.what;
    EXPECT_NEAR(xyz[1], c.wantY, 1e-3) << c.what;
    // Depth here is the distance from the camera and not -z: the points behind and straight up
    // also give 1.
    EXPECT_FLOAT_EQ(xyz[2], 1) << c.what;
    EXPECT_EQ(bits[0], 1) << c.what;
  }
}

// Chunk sizes must be multiples of 64 so that no two workers write bits into the same byte, where
// one could overwrite the other's. The floor of 1024 holds even for an empty mesh.
TEST(MeshVertex, QuantaCoverWholeBatches) {
  for (int workers : {1, 3, 15}) {
    for (int n : {0, 1000, 70000, 1000000, 1234567}) {
      int v = MeshVertexQuantum(n, workers);
      int f = MeshFaceQuantum(n, workers, 8);
      EXPECT_GE(v, 1024);
      EXPECT_EQ(v % 64, 0) << n << " " << workers;
      EXPECT_GE(f, 1024);
      EXPECT_EQ(f % 64, 0) << n << " " << workers;
    }
  }
  // 1,000,000 faces on 15 workers: 8333 would split a byte of face bits.
  EXPECT_EQ(MeshFaceQuantum(1000000, 15, 8), 8384);
  // A million over 15 * 4 shares is 16666, rounded up to 261 * 64 = 16704.
  EXPECT_EQ(MeshVertexQuantum(1000000, 15), 16704);
}

TEST(MeshVertex, VectorKernelsMatchPlainTwins) {
  DetectProcessorFeatures();
  // Calling the AVX kernels on a processor without AVX would stop the program with an illegal
  // instruction, so the test is skipped there.
  if (!(ProcessorFeatures() & PF_AVX)) GTEST_SKIP() << "no AVX";
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-4, 4);
  const float m[12] = {0.9f, 0.1f, -0.4f, -0.1f, 0.95f, 0.2f, 0.4f, -0.2f, 0.9f, 0.3f, -0.2f, -3};
  for (int round = 0; round < 40; ++round) {
    // The 32-byte alignment matches the AVX registers. A row of 64 floats takes 256 bytes, so each
    // row of a and b is aligned too.
    alignas(32) float px[64], py[64], pz[64], a[3][64], b[3][64];
    for (int i = 0; i < 64; ++i) px[i] = d(rng), py[i] = d(rng), pz[i] = d(rng);
    if (round == 0) pz[5] = 3;  // zero depth after the transform
    MeshTransformBatchPlain(m, px, py, pz, a[0], a[1], a[2]);
    MeshTransformBatchAVX(m, px, py, pz, b[0], b[1], b[2]);
    // The comparison is of raw bytes, so even a zero of the other sign fails. It must hold before
    // projecting, because the projection kernels work in place on these arrays.
    ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << round;
    CMeshBatchParams p;
    // The lens term cycles with period 3 and the anamorphic distance with period 2, so 40 rounds
    // meet all six combinations.
    p.k = round % 3 == 0 ? 0.0f : (round % 3 == 1 ? -0.2f : 0.1f);
    p.anamorphic = round % 2 ? 0.0f : 0.7f;
    p.xscale = 300, p.yscale = 280, p.xoffset = 500, p.yoffset = 400;
    p.xfac = 1.7f, p.yfac = -1.3f, p.nearDist = 0.05f;
    uint64_t ba = CMeshProjectBatchPlain(p, a[0], a[1], a[2]);
    uint64_t bb = CMeshProjectBatchAVX(p, b[0], b[1], b[2]);
    EXPECT_EQ(ba, bb) << round;
    ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << round;
  }
}

}  // namespace

namespace {

// A pool of four threads for the whole program (its workers never end).
ParallelPool* FourThreads() {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 4);
    return p;
  }();
  return pool;
}

TEST(MeshVertex, PoolRunsMatchOneThreadBitForBit) {
  // Enough vertices and faces for several quanta per worker, with a count
  // that is not a multiple of 64 or 8.
  const int n = 70001;
  // The fixed seed gives both runs the same points.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-3, 3);
  std::vector<float> pts(3 * n);
  for (float& v : pts) v = d(rng);
  std::vector<Face> faces(n - 2);
  for (int i = 0; i < n - 2; ++i) faces[i] = Face{7, {i, i + 1, i + 2}};
  struct Out {
    std::vector<float> xyz, cam;
    std::vector<uint8_t> vis, front;
    std::vector<uint32_t> colours;
  } out[2];
  for (int run = 0; run < 2; ++run) {
    // A null pool makes the first run single-threaded and the reference for the second.
    ThePool = run ? FourThreads() : nullptr;
    Out& o = out[run];
    const int cap = MeshVertexCapacity(n);
    o.xyz.assign(3 * cap, 0), o.cam.assign(4 * cap, 0), o.vis.assign(cap / 8, 0);
    o.front.assign(cap / 8, 0), o.colours.assign(cap, 0);
    float scale[2] = {500, 300}, offset[2] = {500, 300};
    // Moving the points by -4 puts z between -7 and -1, in front of the camera.
    Transform m{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -4}};
    ParallelCMeshVertex task(nullptr, pts.data(), scale, offset, m, -0.1, 1.5, 0.05, 0,
                             MakeMeshProjRecord(1.2, 1.5), o.vis.data(), o.cam.data(), o.xyz.data(),
                             kMeshVtxDepth);
    // The vertex task must finish first: the face check reads its visibility bits and camera-space
    // points.
    RunCMeshVertexTask(&task, n);
    ParallelCSFaceCheck check;
    check.base[0] = check.base[1] = check.base[2] = 1;
    check.faces = faces.data();
    check.visBits = o.vis.data();
    check.frontBits = o.front.data();
    check.camSpace = o.cam.data();
    check.packedColors = o.colours.data();
    RunMeshFaceTask(&check, n - 2, 8);
  }
  // The pool is a global, so it is cleared to keep later tests on one thread.
  ThePool = nullptr;
  EXPECT_EQ(out[0].xyz, out[1].xyz);
  EXPECT_EQ(out[0].cam, out[1].cam);
  EXPECT_EQ(out[0].vis, out[1].vis);
  EXPECT_EQ(out[0].front, out[1].front);
  EXPECT_EQ(out[0].colours, out[1].colours);
  int visible = 0, front = 0;
  for (uint8_t b : out[0].vis) visible += __builtin_popcount(b);
  for (uint8_t b : out[0].front) front += __builtin_popcount(b);
  // Equal outputs would prove little if nothing were drawn, so a fair number of visible vertices
  // and front faces is required as well.
  EXPECT_GT(visible, n / 10);
  EXPECT_GT(front, 100);
}

}  // namespace
