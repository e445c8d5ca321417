// The perspective view's small passes in pick mode: extra points and lights
// with their rays, and the rays' tracker lists when they disagree.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "mesh/data/meshrow.h"
#include "persp/perspect.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/lens/lensray.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"

namespace {

// A window-less view at the origin looking along -z, 100 x 100 points, 90
// degrees wide, picking: (x, y, -5) is at pixel (49.5 + 10x, 49.5 - 10y).
class PerspPassTest : public ::testing::Test {
 protected:
  PerspPassTest() : scene(1) {}
  static void SetUpTestSuite() {
    InitApplication(0);
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    scene.activeObject = cam;
    scene.mondoDepth++;
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::copy(identity, identity + 12, view->viewLocation);
    view->lockObject = -1;
    view->clientWidth = view->clientHeight = 100;
    view->nearClip = 0.1;
    view->picking = 1;
    scene.SetDouble(0.5, A_SCENE, ScnF::PerspLightSize);     // 5 pixels at depth 5
    scene.SetDouble(0.3, A_SCENE, ScnF::PerspTrackerSize);  // 3 pixels
  }
  void TearDown() override { scene.mondoDepth--; }
  int Tracker(Vector p) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetSolvedPos3D(t, p, 1);
    return t;
  }
  void IntList(int row, int field, const std::vector<int>& v) {
    const int zero = 0;
    scene.NewList(DT_INT, &zero, sizeof zero, A_LIGHT, row, field);
    for (size_t i = 0; i < v.size(); i++) scene.SetInt(v[i], A_LIGHT, row, field, int(i));
  }
  int Light(Vector at, const std::vector<int>& firsts, const std::vector<int>& seconds) {
    const int row = scene.GetSafeCount(A_LIGHT);
    scene.NewNodeTab(A_LIGHT, row);
    scene.SetInt(1, A_LIGHT, row, LightF::Show);
    scene.SetInt(2, A_LIGHT, row, LightF::TimeMode);
    scene.SetInt(0, A_LIGHT, row, LightF::AtInfinity);
    scene.Set(DT_VECTOR, &at, sizeof at, A_LIGHT, row, LightF::FixedPos);
    IntList(row, LightF::Trackers, firsts);
    IntList(row, LightF::Trackers2, seconds);
    return row;
  }
  PickRecord PickLight(int light, int x, int y) {
    view->pickRecord = PickRecord{};
    view->pickPoint = POINT{x, y};
    view->DrawLight(light, 0);
    return view->pickRecord;
  }
  QilI scene;
  ObjRef cam;
  std::unique_ptr<Perspect> view;
};

TEST_F(PerspPassTest, RaysNeedBothListsAndRowsOfTheTrackerTable) {
  Tracker({2, 0, -5});
  Tracker({2, 2, -5});
  struct Case {
    std::vector<int> firsts, seconds;
    int ray;
    bool valid;
  } cases[] = {
      {{0}, {1}, 0, true},
      {{0, 1}, {1}, 1, false},       // past the shorter second list
      {{0}, {1, 0}, 1, false},       // past the shorter first list
      {{0, 2}, {1, 0}, 1, false},    // a row past the tracker table
      {{0, 1}, {1, -1}, 1, false},   // none
      {{0, 1}, {1, 0}, 1, true},
      {{}, {}, 0, false},
  };
  for (const Case& c : cases) {
    const int light = Light({0, 0, -5}, c.firsts, c.seconds);
    int a = -7, b = -7;
    EXPECT_EQ(LightRayTrackers(&scene, light, c.ray, &a, &b), c.valid)
        << c.firsts.size() << "/" << c.seconds.size() << " ray " << c.ray;
  }
}

TEST_F(PerspPassTest, ALightAndItsGoodRaysArePickedAndBadRaysAreNone) {
  // P (49.5, 49.5) with a 5-pixel disc; T0 (69.5, 49.5), T1 (69.5, 29.5).
  Tracker({2, 0, -5});
  Tracker({2, 2, -5});
  // Ray 0: T0-T1; ray 1 names row 7; ray 2 has no second tracker.
  const int light = Light({0, 0, -5}, {0, 7, 0}, {1, 0});
  struct Case {
    int x, y, kind, sub;
  } cases[] = {
      {50, 50, 8, -1},  // the disc
      {62, 50, 8, 0},   // P to T0
      {70, 40, 8, 0},   // T0 to T1
      {60, 40, 0, 0},   // nothing there
  };
  for (const Case& c : cases) {
    const PickRecord r = PickLight(light, c.x, c.y);
    EXPECT_EQ(r.kind, c.kind) << c.x << "," << c.y;
    if (c.kind) {
      EXPECT_EQ(r.item, light);
      EXPECT_EQ(r.subItem, c.sub) << c.x << "," << c.y;
    }
  }
  // An unsolved tracker's ray is not pickable.
  scene.SetInt(0, A_TRACKER, 1, TrkF::SolveState);
  EXPECT_EQ(PickLight(light, 70, 40).kind, 0);
  // A hidden light is not pickable at all.
  scene.SetInt(0, A_LIGHT, light, LightF::Show);
  EXPECT_EQ(PickLight(light, 50, 50).kind, 0);
}

TEST_F(PerspPassTest, ALightPlacedFromTheCameraFollowsTheView) {
  const int light = Light({0, 0, -5}, {}, {});
  scene.SetInt(1, A_LIGHT, light, LightF::AtInfinity);
  view->viewLocation[9] = 3;  // the camera moves right; the pick transform follows
  view->pickXform.m[9] = -3;
  EXPECT_EQ(PickLight(light, 50, 50).kind, 8);
}

TEST_F(PerspPassTest, ExtraPointsArePickedByTheirCross) {
  // Helper 1 at (-2, 0, -5): pixel (29.5, 49.5), arms 3 pixels along both
  // diagonals; helper 0 hidden.
  for (int h = 0; h < 2; h++) {
    scene.NewNodeTab(A_HELPER, h);
    const Vector p{-2, 0, -5};
    scene.Set(DT_VECTOR, &p, sizeof p, A_HELPER, h, HelpF::Pos);
    scene.SetInt(h, A_HELPER, h, HelpF::Show);
  }
  struct Case {
    int x, y, kind;
  } cases[] = {{30, 50, 3}, {32, 47, 3}, {37, 50, 0}};
  for (const Case& c : cases) {
    view->pickRecord = PickRecord{};
    view->pickPoint = POINT{c.x, c.y};
    view->DrawExtraPoints();
    EXPECT_EQ(view->pickRecord.kind, c.kind) << c.x << "," << c.y;
    if (c.kind) {
      EXPECT_EQ(view->pickRecord.item, 1);
    }
  }
}

TEST_F(PerspPassTest, PickThingNamesTheNearestItem) {
  const int light = Light({0, 0, -6}, {}, {});
  // A triangle at depth 5 over the light's disc, its vertices far from it.
  const int mesh = CreateMesh(&scene);
  const Vector verts[3] = {{-3, -3, -5}, {3, -3, -5}, {0, 3, -5}};
  for (int i = 0; i < 3; i++) scene.Set(DT_VECTOR, &verts[i], sizeof(Vector), A_MESH, mesh, MeshF::Vertices, i);
  const Face face{7, {0, 1, 2}};
  scene.Set(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, 0);
  const Vector lo{-3, -3, -5}, hi{3, 3, -5};
  scene.Set(DT_VECTOR, &lo, sizeof lo, A_MESH, mesh, MeshF::BoxLow);
  scene.Set(DT_VECTOR, &hi, sizeof hi, A_MESH, mesh, MeshF::BoxHigh);
  view->fov = 2 * std::atan(1.0);
  view->showSolid = 1;
  struct Case {
    int level, x, y, kind, code, editPivots = 0;
  } cases[] = {
      {0, 50, 50, KIND_MESH, mesh},                      // the face is nearer than the light
      {1, 50, 50, KIND_LIGHT, light << 16 | 0xFFFF},     // level 1 leaves the meshes out
      {0, 95, 5, -1, 0},                                 // nothing there
      {0, 50, 50, KIND_LIGHT, light << 16 | 0xFFFF, 1},  // so does "Edit Pivots"
  };
  for (const Case& c : cases) {
    scene.ui.editPivots = c.editPivots;
    std::unique_ptr<Thing> hit(view->PickThing(0, POINT{c.x, c.y}, nullptr, c.level));
    EXPECT_EQ(view->picking, 0);
    if (c.kind < 0) {
      EXPECT_EQ(hit, nullptr);
      EXPECT_EQ(view->pickedFace, -1);
      EXPECT_EQ(view->pickedVertex, -1);
      continue;
    }
    ASSERT_NE(hit, nullptr) << c.level;
    EXPECT_EQ(hit->GetKind(), c.kind) << c.level;
    EXPECT_EQ(hit->GetCode(), c.code) << c.level;
    EXPECT_EQ(view->pickedFace, c.kind == KIND_MESH ? 0 : -1);
  }
  scene.ui.editPivots = 0;
}

TEST_F(PerspPassTest, TrackerColours) {
  constexpr int kNone = 0x818283;
  const int t = Tracker({0, 0, -5});
  struct Case {
    const char* what;
    int colour, exported, blip, zwt, selected, flash;
    int want;  // a colour preference id, or -1: the tracker's own colour
  } cases[] = {
      {"automatic", kNone, 1, 3, 0, 0, -1, 115},
      {"automatic, not exported", kNone, 0, 3, 0, 0, -1, 98},
      {"zero-weighted", kNone, 0, 3, 1, 0, -1, 114},
      {"made by hand", kNone, 1, -1, 0, 0, -1, 13},
      {"its own colour", 0x123456, 0, 3, 1, 0, -1, -1},
      {"selected", 0x123456, 1, 3, 0, 1, -1, 12},
      {"flash on, selected", 0x123456, 1, 3, 0, 1, 1, 78},
      {"flash off", kNone, 1, 3, 0, 0, 0, 79},
  };
  for (const Case& c : cases) {
    scene.SetInt(c.colour, A_TRACKER, t, TrkF::Color);
    scene.SetInt(c.exported, A_TRACKER, t, TrkF::IsExported);
    scene.SetInt(c.blip, A_TRACKER, t, TrkF::BlipSource);
    scene.SetInt(c.zwt, A_TRACKER, t, TrkF::ZeroWeighted);
    scene.SetInt(c.selected, A_TRACKER, t, TrkF::Selected);
    scene.flashState = c.flash;
    scene.flashTrackers.SetCount(0);
    if (c.flash >= 0) scene.flashTrackers.Append(t);
    EXPECT_EQ(PerspTrackerColour(&scene, t, false), c.want < 0 ? c.colour : PrefColor(c.want)) << c.what;
  }
  scene.flashState = -1;
}

TEST_F(PerspPassTest, ALockedViewShowsAnUnsolvedTrackerAtItsImagePosition) {
  // Locked to the scene's camera at the origin, 90 degrees, square images:
  // image point (0.4, 0.2) is pixel (69.5, 59.5).
  scene.SetDouble(1, A_SHOT, 0, ShotF::ImageAspect);
  scene.SetInt(10, A_SHOT, 0, ShotF::FrameCount);
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(9, A_SHOT, 0, ShotF::Stop);
  scene.SetObjFOV(cam, 0, 1, 2 * std::atan(1.0));
  OldTransformKey key{};
  key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  key.state = 2;
  scene.SetObjPose(cam, 0, &key, kPathSeed);
  const int t = scene.CreateTracker(cam.row);
  scene.SetEnable(t, 0, true);
  scene.SetPos2D(t, 0, 7, 0.4, 0.2, false, 1);
  scene.viewFlags |= 1u << 5;  // "Show Trackers"
  view->fov = 2 * std::atan(1.0);
  struct Case {
    int lock, x, y;
    bool hit;
  } cases[] = {{cam.row, 70, 60, true}, {cam.row, 60, 60, false}, {-1, 70, 60, false}};
  for (const Case& c : cases) {
    view->lockObject = c.lock;
    std::unique_ptr<Thing> hit(view->PickThing(0, POINT{c.x, c.y}, nullptr, 0));
    ASSERT_EQ(hit != nullptr, c.hit) << c.x << "," << c.y << " lock " << c.lock;
    if (hit) {
      EXPECT_EQ(hit->GetKind(), KIND_TRACKER);
      EXPECT_EQ(hit->GetTracker(), t);
    }
  }
  // Through a distorting lens the mark sits on the camera's ray through the
  // image position, not at the flat position; a 360-degree shot's mark at
  // its longitude and latitude.
  auto pixelOf = [](Vector d) {  // 90 degrees, square: a direction's pixel
    return POINT{int(std::lround((d.x / -d.z + 1) * 50 - 0.5)), int(std::lround((1 - d.y / -d.z) * 50 - 0.5))};
  };
  view->lockObject = cam.row;
  scene.SetPos2D(t, 0, 7, 0.8, 0.6, false, 1);
  scene.SetDouble(0.3, A_OBJ, cam.row, ObjF::Distortion);
  Vector origin, ray;
  ASSERT_TRUE(CameraRayThrough(&scene, cam, 0, 0.8, 0.6, &origin, &ray));
  const double lambda = 3.14159265358979323846 * 0.1, beta = 3.14159265358979323846 / 2 * 0.1;
  const Vector longLat{std::cos(beta) * std::sin(lambda), -std::sin(beta), -std::cos(beta) * std::cos(lambda)};
  struct Shown {
    int vr;
    double u, v;
    POINT on, off;
  } shown[] = {{0, 0.8, 0.6, pixelOf(ray), POINT{90, 80}}, {1, 0.1, 0.1, pixelOf(longLat), POINT{55, 55}}};
  for (const Shown& c : shown) {
    scene.SetInt(c.vr, A_SHOT, 0, ShotF::VrMode);
    scene.SetPos2D(t, 0, 7, c.u, c.v, false, 1);
    ASSERT_GT(std::abs(c.on.x - c.off.x) + std::abs(c.on.y - c.off.y), 6) << "the cases must tell the places apart";
    std::unique_ptr<Thing> at(view->PickThing(0, c.on, nullptr, 0));
    EXPECT_NE(at, nullptr) << "vr " << c.vr << " at " << c.on.x << "," << c.on.y;
    std::unique_ptr<Thing> flat(view->PickThing(0, c.off, nullptr, 0));
    EXPECT_EQ(flat, nullptr) << "vr " << c.vr;
  }
  scene.SetInt(0, A_SHOT, 0, ShotF::VrMode);
  scene.SetDouble(0, A_OBJ, cam.row, ObjF::Distortion);

  // Solved, it shows at its 3-D position instead (with "Show 3-D Points").
  scene.viewFlags |= 1u << 2;
  scene.SetSolvedPos3D(t, {-2, 0, -5}, 1);
  view->lockObject = -1;
  std::unique_ptr<Thing> hit(view->PickThing(0, POINT{29, 47}, nullptr, 0));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->GetTracker(), t);
}

TEST_F(PerspPassTest, FlexCurvesAndTheirPoints) {
  // Three seed points along x at depth 5: pixels (29.5, 49.5) .. (69.5, 49.5).
  scene.viewFlags |= 1u << 13;
  const int flex = 0;
  scene.NewNodeTab(A_FLEX, flex);
  scene.SetInt(1, A_FLEX, flex, FlexF::Shown);
  scene.SetInt(-1, A_FLEX, flex, FlexF::Object);
  const Vector points[3] = {{-2, 0, -5}, {0, 0.05, -5}, {2, 0, -5}};
  scene.NewList(DT_VECTOR, &points[0], sizeof(Vector), A_FLEX, flex, FlexF::SeedPoints);
  for (int i = 0; i < 3; i++) scene.Set(DT_VECTOR, &points[i], sizeof(Vector), A_FLEX, flex, FlexF::SeedPoints, i);
  scene.SetDouble(0.1, A_SCENE, ScnF::PerspKeyMarkSize);  // squares 1 pixel from their centre

  view->pickRecord = PickRecord{};
  view->pickPoint = POINT{40, 50};
  view->DrawFlexes(0);
  EXPECT_EQ(view->scratchVertices.size(), 3u * 73) << "a strip of 24 x 3 + 1 samples";
  EXPECT_EQ(view->pickRecord.kind, KIND_FLEX);
  EXPECT_EQ(view->pickRecord.subItem, -1) << "the curve";

  // With the flex selected its control points show; one on the curve wins.
  std::unique_ptr<Thing> item(MakeCheckedThing(&scene, KIND_FLEX, flex << 16 | 0xFFFF));
  ASSERT_NE(item, nullptr);
  SelectThing(&scene, item.get());
  struct Case {
    int x, y, sub;
  } cases[] = {{50, 49, 1}, {30, 50, 0}, {40, 50, -1}};
  for (const Case& c : cases) {
    view->pickRecord = PickRecord{};
    view->pickPoint = POINT{c.x, c.y};
    view->DrawFlexes(0);
    EXPECT_EQ(view->pickRecord.kind, KIND_FLEX) << c.x;
    EXPECT_EQ(view->pickRecord.subItem, c.sub) << c.x;
  }
  // An earlier, nearer hit stays.
  view->pickRecord = PickRecord{1, 5, 0, 1.0};
  view->pickPoint = POINT{50, 49};
  view->DrawFlexes(0);
  EXPECT_EQ(view->pickRecord.kind, 1);
}

TEST_F(PerspPassTest, AddFlexPointInsertsAtTheNearestCurvePosition) {
  view->fov = 2 * std::atan(1.0);
  const int flex = 0;
  scene.NewNodeTab(A_FLEX, flex);
  scene.SetInt(1, A_FLEX, flex, FlexF::Shown);
  scene.SetInt(-1, A_FLEX, flex, FlexF::Object);
  const Vector points[3] = {{-2, 0, -5}, {0, 0, -5}, {2, 0, -5}};  // pixels x 29.5, 49.5, 69.5
  scene.NewList(DT_VECTOR, &points[0], sizeof(Vector), A_FLEX, flex, FlexF::SeedPoints);
  for (int i = 0; i < 3; i++) scene.Set(DT_VECTOR, &points[i], sizeof(Vector), A_FLEX, flex, FlexF::SeedPoints, i);
  view->AddFlexPoint(flex, 0, POINT{40, 52});
  ASSERT_EQ(scene.GetSafeCount(A_FLEX, flex, FlexF::SeedPoints), 4);
  Vector added;
  scene.Get(DT_VECTOR, &added, sizeof added, A_FLEX, flex, FlexF::SeedPoints, 1);
  EXPECT_NEAR(added.x, -0.95, 0.05);
  EXPECT_NEAR(added.z, -5, 1e-9);
  std::unique_ptr<Thing> selected(GetSelectionThing(&scene));
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->GetKind(), KIND_FLEX);
  EXPECT_EQ(selected->GetCode(), flex << 16 | 1);
  // Behind the eye nothing is added.
  for (int i = 0; i < 4; i++) {
    const Vector behind{double(i), 0, 5};
    scene.Set(DT_VECTOR, &behind, sizeof behind, A_FLEX, flex, FlexF::SeedPoints, i);
  }
  view->AddFlexPoint(flex, 0, POINT{40, 52});
  EXPECT_EQ(scene.GetSafeCount(A_FLEX, flex, FlexF::SeedPoints), 4);
}

TEST_F(PerspPassTest, NotesAreHitBesideTheirAnchor) {
  // A note on the view at (0.5, -0.5): anchor (75, 25) in the right upper
  // quarter, so its box reaches 12 points to the left and down.
  const int note = 0;
  scene.NewNodeTab(A_NOTE, note);
  const Point at{0.5, -0.5};
  scene.Set(DT_POINT, &at, sizeof at, A_NOTE, note, NoteF::Location);
  scene.SetInt(1, A_NOTE, note, NoteF::Stationary);
  scene.SetInt(1, A_NOTE, note, NoteF::Show);
  scene.SetInt(0, A_NOTE, note, NoteF::FirstFrame);
  scene.SetInt(5, A_NOTE, note, NoteF::LastFrame);
  scene.viewFlags &= ~(1u << 22);
  EXPECT_EQ(view->HitTestNotes(0, 70, 30), -1) << "notes hidden";
  scene.viewFlags |= 1u << 22;
  struct Case {
    int frame, x, y, want;
  } cases[] = {{0, 70, 30, note}, {0, 63, 25, note}, {0, 75, 30, -1}, {0, 62, 30, -1}, {0, 70, 37, -1}, {6, 70, 30, -1}};
  for (const Case& c : cases) EXPECT_EQ(view->HitTestNotes(c.frame, c.x, c.y), c.want) << c.frame << " " << c.x << "," << c.y;
  // A note of an existing shot is not hit in an unlocked view; locked to that shot's camera it is.
  const int64_t id = 4242;
  scene.Set(DT_LONG, &id, 8, A_SHOT, 0, ShotF::UniqueId);
  scene.Set(DT_LONG, &id, 8, A_NOTE, note, NoteF::Shot);
  EXPECT_EQ(view->HitTestNotes(0, 70, 30), -1);
  view->lockObject = cam.row;
  EXPECT_EQ(view->HitTestNotes(0, 70, 30), note);
}

TEST(PerspScratch, TaggedVerticesGrowByTheRule) {
  QilI scene(1);
  if (!TheWFPrefs) WFPStore::Create();
  NewScene(&scene);
  Perspect view(nullptr, &scene, 13, nullptr);
  const double p[3] = {1, 2, 3};
  struct Step {
    int count;
    size_t capacity;
  } steps[] = {{1, 4096}, {4097, 8192}, {8193, 12288}, {12289, 16896}};
  int added = 0;
  for (const Step& s : steps) {
    while (added < s.count) view.AddTaggedVertex(p, added++);
    EXPECT_EQ(view.pickTags.capacity(), s.capacity) << s.count;
    EXPECT_EQ(view.scratchVertices.size(), 3 * size_t(s.count));
  }
}

}  // namespace
