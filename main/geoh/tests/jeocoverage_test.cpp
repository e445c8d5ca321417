// The coverage of a camera at a frame: render size and border from the
// effort divisor, owners of GeoH-weighted and plain meshes, face culling,
// the garbage splines and the alpha matte, surface points and the interior
// test.
#include "geoh/jeocoverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/base/globals.h"
#include "geoh/geohweights.h"
#include "geoh/tests/geohfixture.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "planar/tests/zpools.h"
#include "roto/access/rotoaccess.h"
#include "roto/spline.h"
#include "scene/prefids.h"
#include "scene/shots/shotimages.h"

namespace {

std::vector<std::vector<double>> SplineCrossings(QilI* scene, int spline, int frame, double tolerance, int w, int h,
                                                 double aspect) {
  return scene::Spline(scene, spline, frame, tolerance).ScanlineCrossings(w, h, aspect);
}

// The camera at the origin looking down -z with a 90 degree field of view
// on the 1920 x 1080 shot (16:9), rendered at divisor 12: 160 x 90, and a
// point (x, y, -10) at render pixel (8 x + 79.5, 44.5 - 8 y).
class CoverageTest : public GeoHTest {
 protected:
  static void SetUpTestSuite() {
    GeoHTest::SetUpTestSuite();
    InstallShotImages(kShotImagesOfShots);
  }
  void SetUp() override {
    GeoHTest::SetUp();
    scene.ResyncShots();
    scene.SetDouble(16.0 / 9, A_SHOT, 0, ShotF::ImageAspect);
    scene.SetDouble(2, A_SCENE, ScnF::GeoSlope);
    for (int f = 0; f < 3; ++f) {
      scene.SetObjFOV(cam, f, 1, M_PI / 2);
      SetPose(cam, f, Xf(0, 0, 0, 0, 0, 0));
    }
    JeoSetCrossingsMaker(&SplineCrossings);
  }
  void TearDown() override {
    JeoSetCrossingsMaker(nullptr);
    GeoHTest::TearDown();
  }
  // A rectangle x0..x1, y0..y1 at depth z as two front-facing triangles
  // (0 1 2 and 0 2 3).
  int Quad(double x0, double y0, double x1, double y1, double z0, double z1 = NAN) {
    if (std::isnan(z1)) z1 = z0;
    const int m = MeshWith({{x0, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z0}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
    scene.SetInt(1, A_MESH, m, MeshF::Show);
    return m;
  }
  void Build(int divisor = 12, int frame = 0) { JeoCoverage::Build(&cov, &scene, divisor, cam.row, frame); }
  int Owner(int x, int y) const { return cov.frags->pixels[y * cov.width + x].owner; }
  int Count(int owner) const {
    int n = 0;
    for (int i = 0; i < cov.width * cov.height; ++i) n += cov.frags->pixels[i].owner == owner;
    return n;
  }
  JeoCoverage cov;
};

TEST_F(CoverageTest, SizeAndBorderFromTheDivisor) {
  const struct {
    int divisor, width, height, border;
  } cases[] = {
      {12, 160, 90, 3},     // rint(3.375)
      {1, 1920, 1080, 40},  // rint(40.5): halves go to the even neighbour
      {0, 1920, 1080, 40},  // an effort of 0 from the file renders at full size
      {-4, 1920, 1080, 40},
      {200, 9, 5, 1},  // a computed border of 0 becomes 1
      {3000, 0, 0, 1},
  };
  for (const auto& c : cases) {
    Build(c.divisor);
    EXPECT_EQ(cov.width, c.width) << "divisor " << c.divisor;
    EXPECT_EQ(cov.height, c.height) << "divisor " << c.divisor;
    EXPECT_EQ(cov.border, c.border) << "divisor " << c.divisor;
    EXPECT_FLOAT_EQ(cov.pixelScale[2], c.width / 2.0f - 0.5f);
  }
  EXPECT_DOUBLE_EQ(cov.focal, 1);
  EXPECT_DOUBLE_EQ(cov.projection[1], -16.0 / 9);
}

TEST_F(CoverageTest, NearLimitFromTheSceneOrTheWorldSize) {
  scene.SetDouble(0.25, A_SCENE, ScnF::PerspNear);
  Build();
  EXPECT_EQ(cov.nearLimit, 0.25);
  scene.SetDouble(0, A_SCENE, ScnF::PerspNear);
  scene.SetDouble(40, A_OBJ, cam.row, ObjF::WorldSize);
  Build();
  EXPECT_DOUBLE_EQ(cov.nearLimit, PrefDouble(PrefId::RelNearClip) * 40);
}

TEST_F(CoverageTest, PlainMeshOwnsItsPixelsNearestFirst) {
  const int far = Quad(-4, -2, 4, 2, -20);
  const int near = Quad(-1, -1, 1, 1, -10);
  Build();
  const int objects = scene.GetSafeCount(A_OBJ);
  EXPECT_EQ(Owner(80, 45), objects + near);
  EXPECT_NEAR(cov.frags->pixels[45 * 160 + 80].depth, 10, 1e-4);
  EXPECT_EQ(Owner(70, 45), objects + far);
  EXPECT_EQ(Owner(5, 45), -1);
  EXPECT_EQ(Owner(83, 45), objects + near);
  EXPECT_EQ(Owner(88, 45), objects + far) << "x 1 at depth 10 is column 87.5";
  scene.SetInt(0, A_MESH, near, MeshF::Show);
  Build();
  EXPECT_EQ(Owner(80, 45), objects + far) << "a hidden mesh is not drawn";
}

// A render reuses the buffer an earlier one released: it starts clean, and
// two coverages alive at once never share one.
TEST_F(CoverageTest, RendersAfterOthersMatchAFreshOne) {
  const int objects = scene.GetSafeCount(A_OBJ);
  Quad(-4, -2, 4, 2, -20);
  const int near = Quad(-1, -1, 1, 1, -10);
  auto pixels = [](const JeoCoverage& c) {
    std::vector<std::pair<int, float>> p;
    for (int i = 0; i < c.width * c.height; ++i) p.push_back({c.frags->pixels[i].owner, c.frags->pixels[i].depth});
    return p;
  };
  Build();
  const auto fresh = pixels(cov);
  ASSERT_EQ(Owner(80, 45), objects + near);
  cov.Release();
  scene.SetInt(0, A_MESH, near, MeshF::Show);
  JeoCoverage other;
  JeoCoverage::Build(&other, &scene, 6, cam.row, 0);
  const auto hidden = pixels(other);
  scene.SetInt(1, A_MESH, near, MeshF::Show);
  Build();
  ASSERT_NE(cov.frags, other.frags);
  EXPECT_TRUE(pixels(cov) == fresh);
  EXPECT_TRUE(pixels(other) == hidden) << "the other render is left alone";
  other.Release();
  Build(24);
  Build();
  EXPECT_TRUE(pixels(cov) == fresh) << "after a smaller render";
}

// Small renders are resolved on the caller, large ones on the pool: both
// give the pixels a render without a pool gives, crossing faces included.
TEST_F(CoverageTest, PoolSizesRenderTheSamePixels) {
  Quad(-4, -2, 4, 2, -20, -8);
  Quad(-1, -3, 3, 1, -9, -15);
  Quad(-2, -1, 1, 2, -12);
  auto pixels = [](const JeoCoverage& c) {
    std::vector<std::pair<int, float>> p;
    for (int i = 0; i < c.width * c.height; ++i) p.push_back({c.frags->pixels[i].owner, c.frags->pixels[i].depth});
    return p;
  };
  ParallelPool* saved = ThePool;
  for (int divisor : {12, 2}) {
    ThePool = nullptr;
    Build(divisor);
    const auto alone = pixels(cov);
    cov.Release();
    for (ParallelPool* pool : {TestPool(1), TestPool(15)}) {
      ThePool = pool;
      Build(divisor);
      ThePool = saved;
      EXPECT_TRUE(pixels(cov) == alone) << "divisor " << divisor << ", " << pool->threads << " threads";
      cov.Release();
    }
  }
  ThePool = saved;
}

// A render below 65,536 pixels is resolved on the caller and starts no
// range on the pool (a worker still spinning from the last range could
// take its one chunk while the caller waits); a larger one is resolved on
// the pool, one row class a chunk. An empty render resolves nothing.
TEST_F(CoverageTest, SmallRendersStartNoRangeOnThePool) {
  const int m = Quad(-4, -2, 4, 2, -20);  // too few faces and vertices to be rasterised on the pool
  const int owner = scene.GetSafeCount(A_OBJ) + m;
  const struct {
    int divisor;
    bool pool;
  } cases[] = {{12, false}, {6, false} /* 320 x 180 */, {5, true} /* 384 x 216 */, {2, true}, {4000, false}};
  ParallelPool* saved = ThePool;
  ParallelPool* pool = TestPool(15);
  for (const auto& c : cases) {
    ThePool = pool;
    const uint32_t before = pool->generation.load();
    Build(c.divisor);
    const uint32_t ranges = pool->generation.load() - before;
    ThePool = saved;
    EXPECT_EQ(ranges, c.pool ? 1u : 0u) << "divisor " << c.divisor << ": " << cov.width << " x " << cov.height;
    if (c.divisor != 4000) {
      EXPECT_GT(Count(owner), 0) << c.divisor;
    }
    cov.Release();
  }
  ThePool = saved;
}

TEST_F(CoverageTest, BackFacesAndInvertedNormals) {
  const int m = MeshWith({{-1, -1, -10}, {1, 1, -10}, {1, -1, -10}}, {{7, {0, 1, 2}}});  // turned away
  scene.SetInt(1, A_MESH, m, MeshF::Show);
  const int objects = scene.GetSafeCount(A_OBJ);
  const struct {
    int backFace, invert;
    bool drawn;
  } cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}, {1, 1, true}};
  for (const auto& c : cases) {
    scene.SetInt(c.backFace, A_MESH, m, MeshF::BackFace);
    scene.SetInt(c.invert, A_MESH, m, MeshF::InvertNormals);
    Build();
    EXPECT_EQ(Count(objects + m) > 0, c.drawn) << "backFace " << c.backFace << " invert " << c.invert;
  }
}

TEST_F(CoverageTest, FaceNamingNoVertexIsNotDrawn) {
  for (bool backFace : {false, true}) {
    const int m = MeshWith({{-1, -1, -10}, {1, -1, -10}, {1, 1, -10}, {-1, 1, -10}},
                           {{7, {0, 1, 2}}, {7, {0, 2, 99}}, {7, {-5, 2, 3}}});
    scene.SetInt(1, A_MESH, m, MeshF::Show);
    scene.SetInt(backFace, A_MESH, m, MeshF::BackFace);
    Build();
    const int objects = scene.GetSafeCount(A_OBJ);
    EXPECT_EQ(Owner(85, 50), objects + m) << "the whole face";
    EXPECT_EQ(Owner(74, 39), -1) << "the faces with a bad corner";
    scene.SetInt(0, A_MESH, m, MeshF::Show);
  }
}

TEST_F(CoverageTest, OwnersFollowFullWeights) {
  ObjRef root = NewGeoH(), child = NewGeoH(root);
  SetPose(root, 0, Xf(0, 0, 0, 0, 0, 0));
  SetPose(child, 0, Xf(0, 0, 0, 0, 0, 0));
  const int m = Quad(-4, -2, 4, 2, -10);
  SetMeshParent(&scene, m, root.row);
  const uint8_t all[4] = {1, 1, 1, 1}, firstThree[4] = {1, 1, 1, 0};
  const struct {
    float rootWeight, childWeight;
    int firstFace, secondFace;  // owners of faces 0 1 2 and 0 2 3 (-1 root, -2 child, -3 not drawn)
  } cases[] = {
      {1, 1, -2, -3},               // vertex 3 is only the root's: the second face has two owners
      {1, 254.0f / 255, -1, -1},    // not carried fully by the child: stays the root's
      {1, 254.6f / 255, -2, -3},
      {0.5f, 0, -3, -3},            // nobody carries the vertices: owner -1 everywhere, drawn as such
  };
  for (const auto& c : cases) {
    const float rw[4] = {c.rootWeight, c.rootWeight, c.rootWeight, c.rootWeight};
    const float cw[4] = {c.childWeight, c.childWeight, c.childWeight, 0};
    SetGeoHVertexWeights(&scene, root, m, all, rw);
    SetGeoHVertexWeights(&scene, child, m, firstThree, cw);
    Build();
    auto expect = [&](int code) { return code == -1 ? root.row : code == -2 ? child.row : -1; };
    EXPECT_EQ(Owner(105, 55), expect(c.firstFace)) << c.rootWeight << " " << c.childWeight;  // below the diagonal
    EXPECT_EQ(Owner(60, 35), expect(c.secondFace)) << c.rootWeight << " " << c.childWeight;
  }
  // Vertices the root leaves out of tracking belong to nobody.
  const float ones[4] = {1, 1, 1, 1};
  SetGeoHVertexWeights(&scene, root, m, all, ones);
  ClearGeoHVertexWeights(&scene, child);
  scene.SetInt(2, A_OBJ, root.row, ObjF::GeoHDontTrack, 0);
  Build();
  EXPECT_EQ(Count(root.row), 0);
}

TEST_F(CoverageTest, GarbageSplinesByTheGeoHRule) {
  const int m = Quad(-20, -20, 20, 20, -10);
  const int objects = scene.GetSafeCount(A_OBJ);
  // The left half of the frame, reaching past its edges.
  const int sp = scene.CreateSpline(0, SplineShape::Box(-2.5, -1.5, 0, 1.5));
  scene.SetSplineObject(sp, ObjRef{-1});
  scene.SetSplineEnabled(sp, 0, true);
  Build();
  EXPECT_EQ(Owner(0, 45), -1);
  EXPECT_EQ(Owner(79, 0), -1);
  EXPECT_EQ(Owner(80, 89), objects + m);
  EXPECT_EQ(Count(objects + m), 80 * 90);
  const struct {
    const char* what;
    std::function<void()> change, undo;
  } cases[] = {
      {"an object's spline", [&] { scene.SetInt(cam.row, A_SPLINE, sp, SplF::Object); },
       [&] { scene.SetInt(-1, A_SPLINE, sp, SplF::Object); }},
      {"ignored", [&] { scene.SetInt(1, A_SPLINE, sp, SplF::Ignored); },
       [&] { scene.SetInt(0, A_SPLINE, sp, SplF::Ignored); }},
      {"an image layer", [&] { scene.SetInt(1, A_SPLINE, sp, SplF::LayerType); },
       [&] { scene.SetInt(0, A_SPLINE, sp, SplF::LayerType); }},
      {"switched off at the frame", [&] { scene.SetSplineEnabled(sp, 1, false); }, [] {}},
  };
  for (const auto& c : cases) {
    c.change();
    Build(12, 1);
    EXPECT_EQ(Count(objects + m), 160 * 90) << c.what;
    c.undo();
  }
  Build(12, 0);
  EXPECT_EQ(Count(objects + m), 80 * 90) << "still on at frame 0";
}

TEST(JeoGarbageTask, SpansOfCrossingPairs) {
  JeoFragBuffer b;
  b.Init(1, 10, 4);
  for (int i = 0; i < 40; ++i) b.pixels[i].owner = 1;
  const std::vector<std::vector<double>> crossings = {{-3, 2, 7.5, 30}, {2.0, 2.0, 5.2, 5.9}, {1, 4, 6}, {-9, -1}};
  JeoGarbageTask task(&crossings, &b, 10);
  task.Run(0, 4, 0);
  const char* expected[] = {"---11111--", "11-1111111", "1----11111", "1111111111"};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(b.pixels[y * 10 + x].owner == 1, expected[y][x] == '1') << x << ", " << y;
  b.Free();
}

TEST(JeoAlphaTask, Polarity) {
  // A 20 x 10 image whose alpha is 13 times the column: columns 0-9 below
  // 128, 10-19 at or above; the render is half size.
  ImgBuffer* frame = NewGeneric24(20, 10, nullptr, 1);
  frame->AddRef();
  frame->AllocAlpha(kAlphaPlane);
  for (int y = 0; y < 10; ++y) {
    uint8_t a[20];
    for (int x = 0; x < 20; ++x) a[x] = (uint8_t)(13 * x);
    frame->PutAlphaRow(0, y, 20, a);
  }
  JeoCoverage cov;
  cov.width = 10, cov.height = 5, cov.imageWidth = 20, cov.imageHeight = 10;
  cov.frags = new JeoFragBuffer;
  const struct {
    int polarity;
    const char* kept;  // per render column
  } cases[] = {{1, "-----11111"}, {2, "11111-----"}};
  for (const auto& c : cases) {
    cov.frags->Init(1, 10, 5);
    for (int i = 0; i < 50; ++i) cov.frags->pixels[i].owner = 3;
    JeoAlphaTask task(&cov, frame, c.polarity, cov.frags, 10);
    task.Run(0, 5, 0);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(cov.frags->pixels[2 * 10 + x].owner == 3, c.kept[x] == '1') << x;
  }
  frame->Release();
}

TEST_F(CoverageTest, SurfacePointsAndInterior) {
  scene.SetDouble(0.5, A_SCENE, ScnF::GeoSlope);
  const int objects = scene.GetSafeCount(A_OBJ);
  const struct {
    const char* what;
    double x0, y0, x1, y1, z0, z1;
    bool points;
  } cases[] = {
      {"facing the camera", -4, -2, 4, 2, -10, -10, true},
      {"a strip under two pixels wide", 0.01, -2, 0.2, 2, -10, -10, false},
      {"seen nearly edge-on", -4, -2, 4, 2, -6, -100, false},
  };
  for (const auto& c : cases) {
    const int m = Quad(c.x0, c.y0, c.x1, c.y1, c.z0, c.z1);
    Build();
    JeoPointList points;
    JeoCoverage::CollectSurfacePoints(&cov, objects + m, &points);
    EXPECT_EQ(points.count > 0, c.points) << c.what;
    for (int i = 0; i < points.count; ++i) {
      const double* p = &points.xyz[3 * i];
      ASSERT_NEAR(p[2], -10, 1e-3) << c.what;
      ASSERT_GE(p[0], c.x0);
      ASSERT_LE(p[0], c.x1);
    }
    // The image centre lies inside a facing quad; a strip is never interior.
    EXPECT_EQ(JeoCoverage::IsInterior(&cov, objects + m, 959.5 + 40, 539.5), c.points && c.z0 == c.z1) << c.what;
    scene.SetInt(0, A_MESH, m, MeshF::Show);
  }
  const int big = Quad(-20, -20, 20, 20, -10);
  Build();
  EXPECT_TRUE(JeoCoverage::IsInterior(&cov, objects + big, 12 * 1.5, 12 * 1.5));
  EXPECT_FALSE(JeoCoverage::IsInterior(&cov, objects + big, 3, 500)) << "first column";
  EXPECT_FALSE(JeoCoverage::IsInterior(&cov, objects + big, 900, 1079)) << "last row";
  EXPECT_FALSE(JeoCoverage::IsInterior(&cov, objects + big, -50, 500)) << "outside";
  double w[3];
  JeoCoverage::PixelToWorld(&cov, 80, 45, w);
  EXPECT_NEAR(w[0], 0.5 / 8, 1e-6);
  EXPECT_NEAR(w[1], -0.5 / 8, 1e-6);
  EXPECT_NEAR(w[2], -10, 1e-5);
}

}  // namespace
