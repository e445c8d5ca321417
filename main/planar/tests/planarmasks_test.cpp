// What limits a planar pattern: the in-plane mask list's moves and edits,
// the in-plane mask image, occluding trackers by layer and tracking state,
// and the occluder's cut-out built over its overlap only.
#include "planar/planarmasks.h"

#include <gtest/gtest.h>

#include <malloc.h>  // M_PERTURB: new memory that is not zeros

#include <vector>

#include "planar/tests/planartrackscene.h"

namespace {

const double kQuad[8] = {-0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0.5};

class PlanarMasks : public PlanarTrackScene {
 protected:
  // Appends a mask of n vertices whose first vertex has x = id (to tell the
  // masks apart), minus when asked.
  void AddMask(int t, int id, int n, bool minus = false) {
    for (int i = 0; i < n; ++i) {
      const int at = scene.ListCount(t, TrkF::PlanarMaskVerts);
      scene.SetMaskVertex(t, at, Point{(double)id, 0.1 * i});
      scene.SetMaskVertexFlags(t, at, 1 | (i == 0 ? 2 | (minus ? 4 : 0) : 0));
    }
  }
  // The ids of the masks in list order.
  std::vector<int> Order(int t) {
    std::vector<int> ids;
    for (int i = 0; i < scene.ListCount(t, TrkF::PlanarMaskVerts); ++i) {
      char f;
      scene.Get(DT_CHAR, &f, 1, A_TRACKER, t, TrkF::PlanarMaskFlags, i);
      Point p;
      scene.Get(DT_POINT, &p, sizeof p, A_TRACKER, t, TrkF::PlanarMaskVerts, i);
      if (f & 2) ids.push_back((int)p.x);
    }
    return ids;
  }
  // A square in-plane mask over plane coordinates [a, b].
  void AddSquare(int t, double a, double b, bool minus) {
    const Point p[4] = {{a, a}, {b, a}, {b, b}, {a, b}};
    for (int i = 0; i < 4; ++i) {
      const int at = scene.ListCount(t, TrkF::PlanarMaskVerts);
      scene.SetMaskVertex(t, at, p[i]);
      scene.SetMaskVertexFlags(t, at, 1 | (i == 0 ? 2 | (minus ? 4 : 0) : 0));
    }
  }
};

TEST_F(PlanarMasks, MovesInTheStack) {
  struct Case {
    const char* what;
    bool later;
    int mask;  // 0 A, 1 B, 2 C
    std::vector<int> order;
    int first;
  };
  // A has 2 vertices, B 3, C 4: first vertices 0, 2, 5.
  const int firsts[3] = {0, 2, 5};
  const Case cases[] = {
      {"C earlier", false, 2, {1, 3, 2}, 2}, {"A later", true, 0, {2, 1, 3}, 3},
      {"A earlier", false, 0, {1, 2, 3}, 0}, {"C later", true, 2, {1, 2, 3}, 5},
      {"B later", true, 1, {1, 3, 2}, 6},
  };
  for (const Case& c : cases) {
    const int t = Planar(0);
    AddMask(t, 1, 2);
    AddMask(t, 2, 3);
    AddMask(t, 3, 4);
    const int n = firsts[c.mask];
    const int got = c.later ? scene.MoveMaskLater(t, n) : scene.MoveMaskEarlier(t, n);
    EXPECT_EQ(Order(t), c.order) << c.what;
    EXPECT_EQ(got, c.first) << c.what;
    EXPECT_EQ(scene.ListCount(t, TrkF::PlanarMaskFlags), 9) << c.what;
  }
}

TEST_F(PlanarMasks, VertexEdits) {
  const int t = Planar(0);
  EXPECT_EQ(scene.MaskIndexOfVertex(t, 0), -1);
  AddMask(t, 1, 3, true);
  AddMask(t, 2, 3);
  EXPECT_EQ(scene.MaskVertexCount(t, 0), 3);
  EXPECT_EQ(scene.MaskIndexOfVertex(t, 4), 1);
  EXPECT_EQ(scene.MaskIndexOfVertex(t, 99), 1);
  scene.DeleteMaskVertex(t, 0);
  char f;
  scene.Get(DT_CHAR, &f, 1, A_TRACKER, t, TrkF::PlanarMaskFlags, 0);
  EXPECT_EQ(f & 6, 6) << "the mask keeps its start and stays minus";
  EXPECT_EQ(scene.MaskVertexCount(t, 0), 2);
  scene.InsertMaskVertex(t, 2);
  scene.Get(DT_CHAR, &f, 1, A_TRACKER, t, TrkF::PlanarMaskFlags, 2);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(scene.MaskVertexCount(t, 0), 3) << "the new vertex joins the mask before it";
  scene.DeleteMask(t, 0);
  EXPECT_EQ(Order(t), std::vector<int>{2});
  scene.DeleteMask(-1, 0);
  scene.DeleteMask(t, -1);
  EXPECT_EQ(scene.ListCount(t, TrkF::PlanarMaskVerts), 3);
}

TEST_F(PlanarMasks, InPlaneMaskImage) {
  const int t = Planar(0);
  ZRect r;
  EXPECT_EQ(BuildInPlaneMask(&scene, t, 40, 20, &r), nullptr);
  EXPECT_EQ(r.x1, 39);
  EXPECT_EQ(r.y1, 19);
  AddSquare(t, 0.25, 0.75, true);
  ZImage* m = BuildInPlaneMask(&scene, t, 40, 20, &r);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(r.x0, 0);
  EXPECT_EQ(r.x1, 39);
  EXPECT_EQ(r.y1, 19);
  EXPECT_EQ(m->Row(1, 0)[1], 1.0f) << "outside the minus mask";
  EXPECT_EQ(m->Row(10, 0)[20], 0.0f) << "inside it";
  ZImageFree(m);
  // Columns past the last are zeros whatever new memory holds, for a mask
  // starting full (minus first) or empty (plus first).
  for (bool minus : {true, false}) {
    while (scene.ListCount(t, TrkF::PlanarMaskVerts) > 0) scene.DeleteMask(t, 0);
    AddSquare(t, 0.25, 0.75, minus);
    mallopt(M_PERTURB, 0x5a);
    m = BuildInPlaneMask(&scene, t, 21, 20, &r);
    mallopt(M_PERTURB, 0);
    ASSERT_NE(m, nullptr);
    ASSERT_GT(m->cstride, 21);
    for (int y = 0; y < 20; ++y)
      for (int x = 21; x < m->cstride; ++x) ASSERT_EQ(m->Row(y, 0)[x], 0.0f) << x << "," << y << " minus " << minus;
    EXPECT_EQ(m->Row(1, 0)[1], minus ? 1.0f : 0.0f);
    ZImageFree(m);
  }
}

class PlanarOcclusion : public PlanarMasks {
 protected:
  void SetUp() override {
    PlanarMasks::SetUp();
    shot.grey = [](int, double x, double y) { return 100.0; };
    back = Planar(0);
    const int64_t bottom = 0;  // new trackers stack by their unique ids
    scene.Set(DT_LONG, &bottom, sizeof bottom, A_TRACKER, back, TrkF::PlanarLayer);
    KeyQuad(back, 5, kQuad);
    scene.SetPos2D(back, 5, 15, 0, 0, true, 0);
  }
  int Front(int64_t layer, bool tracked, const double* quad) {
    const int t = Planar(0);
    scene.Set(DT_LONG, &layer, sizeof layer, A_TRACKER, t, TrkF::PlanarLayer);
    Vector rec[4];
    for (int c = 0; c < 4; ++c) rec[c] = Vector{quad[2 * c], quad[2 * c + 1], 1};
    scene.PutPlanarCorners(t, 5, rec);
    scene.SetPos2D(t, 5, tracked ? 7 : 3, 0, 0, true, 0);
    return t;
  }
  int back = -1;
};

TEST_F(PlanarOcclusion, ByLayerAndTrackingState) {
  // The front tracker covers the left half of the frame.
  const double left[8] = {-1.2, -1.2, 0, -1.2, -1.2, 1.2, 0, 1.2};
  struct Case {
    const char* what;
    int64_t layer;
    bool tracked;
    bool occludes;
  };
  const Case cases[] = {
      {"higher and tracked", 1, true, true},
      {"equal layer", 0, true, false},
      {"higher, not tracked", 1, false, false},
      {"lower", -1, true, false},
  };
  const ZRect r = {0, 0, shot.width, shot.height};
  for (const Case& c : cases) {
    const int front = Front(c.layer, c.tracked, left);
    ZImage* mask = ApplyOcclusionMasks(nullptr, &scene, back, 5, r);
    if (c.occludes) {
      ASSERT_NE(mask, nullptr) << c.what;
      EXPECT_EQ(mask->Row(90, 0)[10], 0.0f) << c.what;
      EXPECT_EQ(mask->Row(90, 0)[300], 1.0f) << c.what;
    } else {
      EXPECT_EQ(mask, nullptr) << c.what;
    }
    ZImageFree(mask);
    scene.SetInt(0, A_TRACKER, front, TrkF::Kind);  // out of the way of the next case
  }
}

// An occluder reaching far past the frame (as corners near the horizon of
// a 3-D plane do) gets a mask of the part it overlaps, not of its box.
TEST_F(PlanarOcclusion, OccluderMaskCoversOnlyTheOverlap) {
  const double huge[8] = {-1e6, -1e6, 0, -1e6, -1e6, 1e6, 0, 1e6};
  const int front = Front(1, true, huge);
  const ZRect r = {100, 50, 200, 120};
  ZImage* mask = BuildOccluderMask(&scene, front, 5, r);
  ASSERT_NE(mask, nullptr);
  EXPECT_LE(mask->wid, 100);
  EXPECT_LE(mask->hei, 70);
  EXPECT_EQ(mask->xorg, 100);
  EXPECT_EQ(mask->yorg, 50);
  ZImageFree(mask);
  const ZRect away = {300, 50, 320, 60};
  EXPECT_EQ(BuildOccluderMask(&scene, front, 5, away), nullptr);
}

// An occluder without in-plane masks hides its whole rectangle; a plus
// mask hides only its own area.
TEST_F(PlanarOcclusion, InPlaneMasksOfTheOccluder) {
  const double mid[8] = {-0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
  const ZRect r = {0, 0, shot.width, shot.height};
  const int front = Front(1, true, mid);
  ZImage* whole = ApplyOcclusionMasks(nullptr, &scene, back, 5, r);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->Row(60, 0)[100], 0.0f);
  ZImageFree(whole);
  AddSquare(front, 0.0, 0.5, false);
  ZImage* part = ApplyOcclusionMasks(nullptr, &scene, back, 5, r);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->Row(60, 0)[100], 0.0f) << "inside the plus mask";
  EXPECT_EQ(part->Row(120, 0)[220], 1.0f) << "outside it";
  ZImageFree(part);
}

TEST_F(PlanarOcclusion, PatternAndMeanColour) {
  double rgb[3];
  ASSERT_EQ(GetPlanarMeanColor(&scene, back, 5, rgb), 1);
  for (double c : rgb) EXPECT_NEAR(c, 100.0, 1e-4);
  const int none = Planar(0);
  EXPECT_EQ(GetPlanarMeanColor(&scene, none, 5, rgb), 0);
  EXPECT_EQ(rgb[0], 0);
  ZImage* p = BuildPlanarPattern(&scene, back, 5, 32, 16, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->nchan, 4);
  EXPECT_EQ(p->wid, 32);
  EXPECT_EQ(p->hei, 16);
  ZImageFree(p);
}

}  // namespace

namespace {

// The garbage mattes that apply: splines of the shot, on no object, not
// ignored, not image layers, switched on at the frame.
std::vector<ZPoint> LeftHalf(QilI*, int, int, double) {
  // Frame coordinates with x scaled by the aspect: the left half.
  const double a = 16.0 / 9;
  return {{-1.1 * a, -1.1}, {0, -1.1}, {0, 1.1}, {-1.1 * a, 1.1}, {-1.1 * a, -1.1}};
}

class PlanarRotoMask : public PlanarMasks {
 protected:
  void SetUp() override {
    PlanarMasks::SetUp();
    SetPlanarRotoOutline(LeftHalf);
    scene.SetDouble(16.0 / 9, A_SHOT, 0, ShotF::ImageAspect);
  }
  void TearDown() override {
    SetPlanarRotoOutline(nullptr);
    PlanarMasks::TearDown();
  }
};

TEST_F(PlanarRotoMask, WhichSplinesMask) {
  struct Case {
    const char* what;
    std::function<void(int)> change;
    bool masks;
  };
  const Case cases[] = {
      {"a garbage matte of the shot", [](int) {}, true},
      {"on an object", [this](int s) { scene.SetInt(cam.row, A_SPLINE, s, SplF::Object); }, false},
      {"of another shot", [this](int s) { scene.SetInt(7, A_SPLINE, s, SplF::Shot); }, false},
      {"ignored", [this](int s) { scene.SetInt(1, A_SPLINE, s, SplF::Ignored); }, false},
      {"an image layer", [this](int s) { scene.SetInt(1, A_SPLINE, s, SplF::LayerType); }, false},
      {"switched off at the frame", [this](int s) { scene.SetSplineEnabled(s, 3, false); }, false},
      {"switched off after it", [this](int s) { scene.SetSplineEnabled(s, 6, false); }, true},
  };
  const ZRect r = {0, 0, shot.width, shot.height};
  for (const Case& c : cases) {
    for (int s = 0; s < scene.GetSafeCount(A_SPLINE); ++s) scene.SetInt(1, A_SPLINE, s, SplF::Ignored);
    const int s = scene.CreateSpline(0, SplineShape::Box(-0.5, -0.5, 0.5, 0.5));
    scene.SetInt(-1, A_SPLINE, s, SplF::Object);
    scene.SetInt(0, A_SPLINE, s, SplF::Ignored);
    scene.SetInt(0, A_SPLINE, s, SplF::LayerType);
    c.change(s);
    ZImage* mask = BuildRotoMask(&scene, 0, 5, r);
    if (c.masks) {
      ASSERT_NE(mask, nullptr) << c.what;
      EXPECT_EQ(mask->Row(90, 0)[20], 0.0f) << c.what;
      EXPECT_EQ(mask->Row(90, 0)[300], 1.0f) << c.what;
    } else {
      EXPECT_EQ(mask, nullptr) << c.what;
    }
    ZImageFree(mask);
  }
  SetPlanarRotoOutline(nullptr);
  EXPECT_EQ(BuildRotoMask(&scene, 0, 5, r), nullptr) << "without the roto floor splines have no outline";
}

}  // namespace
