// The viewport's picture and its hit test: the background and the grid
// steps in pixels, and what a click finds first.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/transform.h"
#include "persp/tests/planartracker.h"
#include "planar/tests/synthetic.h"
#include "platform/tests/canvas.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/prefids.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/things.h"
#include "mesh/data/meshsel.h"
#include "tracker/access/linepick.h"
#include "ui/panels/map3dvpt.h"
#include "ui/tests/vpttest.h"

namespace {

class VptDrawTest : public ViewportTest {
protected:
  void SetUp() override {
    ViewportTest::SetUp();
    gLineHitTolerance = 4;
  }
  // The picture of the view at a zoom, centred on the origin.
  std::unique_ptr<Canvas> Paint(Viewport* v, double zoom) {
    v->zoom = zoom;
    v->centre[0] = v->centre[1] = 0;
    auto c = std::make_unique<Canvas>(v->clientWidth, v->clientHeight);
    v->PaintTo(c->dc);
    return c;
  }
};

TEST_F(VptDrawTest, BackgroundAndTheGridStep) {
  HideObjects();
  Viewport* v = Open(kVptTop, 400, 300);
  const COLORREF grid = PrefColor(3);
  ASSERT_NE(grid, 0x404040u);
  // Vertical grid lines lie at x = 200 + k × step × zoom; y = 155 is no line.
  const struct {
    double zoom;
    int x;
    bool line;
  } cases[] = {{10, 210, true}, {10, 205, false}, {11, 211, true}, {11, 210, false},
               {9, 209, false}, {9, 290, true},  {9, 218, false}};
  for (const auto& c : cases) {
    auto canvas = Paint(v, c.zoom);
    EXPECT_EQ(canvas->ColourAt(c.x, 155), c.line ? grid : 0x404040u) << c.zoom << " at x " << c.x;
  }
}

TEST_F(VptDrawTest, TheAxesCrossAtTheOrigin) {
  HideObjects();
  Viewport* v = Open(kVptTop, 400, 300);
  auto canvas = Paint(v, 10);
  EXPECT_EQ(canvas->ColourAt(200, 77), PrefColor(5));
  EXPECT_EQ(canvas->ColourAt(333, 150), PrefColor(5));
}

TEST_F(VptDrawTest, ATrackerBeatsAMeshAndASelectedOneBeatsTheOthers) {
  HideObjects();
  Viewport* v = Open(kVptTop, 400, 300);
  v->zoom = 10;
  const int mesh = Mesh(Vector{-5, -5, -5}, Vector{5, 5, 5});
  const int a = Tracker3D(1, 1, 0);
  const int b = Tracker3D(1, 1, 3);  // the same pixel in a top view
  const POINT at{210, 140};
  Thing* hit = v->PickThing(0, at);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->GetKind(), KIND_TRACKER);
  EXPECT_EQ(hit->GetTracker(), a);  // row order among the unselected
  delete hit;
  scene->Begin(QM_BEGIN_TAG);
  scene->SetSelected(b, 1);
  scene->Accept("select");
  hit = v->PickThing(0, at);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->GetTracker(), b);
  delete hit;
  hit = v->PickThing(0, POINT{250, 180});  // the mesh's right edge, away from the trackers
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->GetMesh(), mesh);
  delete hit;
  EXPECT_EQ(v->PickThing(0, POINT{230, 170}), nullptr);  // inside the outline: no wire there
  EXPECT_EQ(v->PickThing(0, POINT{390, 20}), nullptr);
}

// A 3-D planar tracker without a solved point shows its rectangle's outline
// and is picked along its edges, never inside.
TEST_F(VptDrawTest, APlanarTrackerShowsAndIsPickedByItsOutline) {
  HideObjects();
  constexpr double kAspect = 16.0 / 9;
  scene->Begin(QM_BEGIN_TAG);
  OldTransformKey key{};
  key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  key.state = 2;
  scene->SetObjPose(scene->activeObject, 0, &key, kPathSeed);
  scene->SetDouble(kAspect, A_SHOT, scene->activeShot, ShotF::ImageAspect);
  double uv[8];
  const int t = MakePlanarTrackerAt(*scene, scene->activeObject, 0, TiltedPose(), kAspect, uv);
  scene->SetInt(1, A_TRACKER, t, TrkF::Show);
  scene->Accept("planar tracker");
  scene->viewFlags |= 4u;  // show 3-D points
  Transform pose;
  double w = 0, h = 0;
  ASSERT_EQ(scene->GetPlanar3DPose(t, 0, 0, &pose, nullptr, &w, &h), 1);
  Vector solved{};
  ASSERT_FALSE(scene->GetWorldPos3D(t, 0, &solved)) << "nothing but the outline to see";
  double corners[4][3];
  const double local[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  for (int i = 0; i < 4; ++i) {
    const double inPlane[3] = {local[i][0], local[i][1], 0};
    XformApplyRot(corners[i], inPlane, &pose);
    for (int k = 0; k < 3; ++k) corners[i][k] += pose.m[9 + k];
  }
  // The side view that sees the rectangle largest, zoomed to about 120
  // pixels and centred on it.
  auto project = [&](Viewport* v, POINT px[4]) {
    for (int i = 0; i < 4; ++i) px[i] = v->Project(corners[i]);
  };
  auto area = [](const POINT px[4]) {
    double a = 0;
    for (int i = 0; i < 4; ++i) a += double(px[i].x) * px[(i + 1) % 4].y - double(px[(i + 1) % 4].x) * px[i].y;
    return std::fabs(a) / 2;
  };
  int bestKind = kVptTop;
  double bestArea = -1;
  for (int kind : {kVptTop, kVptFront, kVptLeft}) {
    Viewport* v = Open(kind, 400, 300);
    v->zoom = 100;
    POINT px[4];
    project(v, px);
    if (area(px) > bestArea) bestArea = area(px), bestKind = kind;
  }
  Viewport* v = Open(bestKind, 400, 300);
  v->zoom = 100;
  POINT px[4];
  project(v, px);
  double longest = 0, mx = 0, my = 0;
  for (int i = 0; i < 4; ++i) {
    longest = std::max(longest, std::hypot(px[i].x - px[(i + 1) % 4].x, px[i].y - px[(i + 1) % 4].y));
    mx += px[i].x / 4.0, my += px[i].y / 4.0;
  }
  ASSERT_GT(longest, 0);
  v->centre[0] += (mx - 200) / v->zoom;
  v->centre[1] -= (my - 150) / v->zoom;
  v->zoom *= 120 / longest;
  project(v, px);
  POINT centroid{0, 0};
  for (int i = 0; i < 4; ++i) centroid.x += px[i].x / 4, centroid.y += px[i].y / 4;
  Canvas canvas(v->clientWidth, v->clientHeight);
  v->PaintTo(canvas.dc);
  const COLORREF background = canvas.ColourAt(2, 2);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(testing::Message() << "edge " << i);
    const POINT mid{(px[i].x + px[(i + 1) % 4].x) / 2, (px[i].y + px[(i + 1) % 4].y) / 2};
    std::unique_ptr<Thing> hit(v->PickThing(0, mid));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetTracker(), t);
    bool drawn = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) drawn |= canvas.ColourAt(mid.x + dx, mid.y + dy) != background;
    EXPECT_TRUE(drawn);
  }
  std::unique_ptr<Thing> inside(v->PickThing(0, centroid));
  EXPECT_EQ(inside, nullptr) << "an outline, not a filled rectangle";
}

TEST_F(VptDrawTest, ADotHitsThreePixelsOffButNotFour) {
  HideObjects();
  Viewport* v = Open(kVptTop, 400, 300);
  v->zoom = 1;
  Tracker3D(0, 0, 0);
  scene->taffyFlags |= 64u;  // show as dots
  const struct {
    int dx, dy;
    bool hit;
  } cases[] = {{0, 0, true}, {3, 3, true}, {-3, -3, true}, {4, 0, false}, {0, -4, false}, {4, 4, false}};
  for (const auto& c : cases) {
    Thing* hit = v->PickThing(0, POINT{200 + c.dx, 150 + c.dy});
    EXPECT_EQ(hit != nullptr, c.hit) << c.dx << "," << c.dy;
    delete hit;
  }
}

TEST_F(VptDrawTest, HiddenTrackersAreNeitherDrawnNorPicked) {
  HideObjects();
  Viewport* v = Open(kVptTop, 400, 300);
  const int t = Tracker3D(0, 0, 0);
  const struct {
    unsigned taffy, view;
    int show;
    bool picked;
  } cases[] = {{0, 4, 1, true}, {0, 4, 0, false}, {1u << 11, 4, 1, false}, {0, 0, 1, false}};
  for (const auto& c : cases) {
    scene->taffyFlags = c.taffy;
    scene->viewFlags = c.view;
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(c.show, A_TRACKER, t, TrkF::Show);
    scene->Accept("show");
    Thing* hit = v->PickThing(0, POINT{203, 153});
    EXPECT_EQ(hit != nullptr, c.picked);
    delete hit;
    auto canvas = std::make_unique<Canvas>(400, 300);
    v->zoom = 1;
    v->PaintTo(canvas->dc);
    EXPECT_EQ(canvas->ColourAt(203, 153) != 0x404040u, c.picked);
  }
}

TEST_F(VptDrawTest, ACameraFarFromTheCentreIsPickedByItsIcon) {
  Viewport* v = Open(kVptTop, 400, 300);
  v->zoom = 1;
  // The new scene's camera: move its seed pose far to the right.
  OldTransformKey pose{};
  scene->GetObjPose(scene->activeObject, 0, &pose, kPathSolvedElseSeed);
  pose.xform.m[9] = 150;
  pose.xform.m[10] = 0;
  pose.xform.m[11] = 0;
  pose.state = 2;
  scene->Begin(QM_BEGIN_TAG);
  scene->SetObjPose(scene->activeObject, 0, &pose, kPathSeed);
  scene->Accept("pose");
  scene->currentFrame = 0;
  // The icon is 7 % of the view's width in body scale: edges within about
  // 14 pixels of its centre, whatever the zoom.
  for (double zoom : {1.0, 0.01}) {
    v->zoom = zoom;
    v->centre[0] = 150 - 150 / zoom * zoom;  // the camera stays at x = 350 for zoom 1
    bool any = false;
    for (int dx = -15; dx <= 15 && !any; ++dx)
      for (int dy = -15; dy <= 15 && !any; ++dy) {
        double p[3] = {150, 0, 0};
        const POINT c = v->Project(p);
        Thing* hit = v->PickThing(0, POINT{c.x + dx, c.y + dy});
        any = hit && hit->GetKind() == KIND_CAMERA;
        delete hit;
      }
    EXPECT_TRUE(any) << zoom;
  }
}

}  // namespace

namespace {

// An axis mode from a file outside 0 to 2 draws the triad as mode 0.
TEST_F(VptDrawTest, AnUnknownAxisModeDrawsTheTriadAsZero) {
  HideObjects();
  Viewport* v = Open(kVptFront, 200, 150);
  auto colours = [&](int mode) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(mode, A_SCENE, ScnF::AxisMode);
    scene->Accept("axis");
    auto canvas = Paint(v, 10);
    std::vector<COLORREF> out;
    for (int y = 100; y < 150; ++y)
      for (int x = 0; x < 60; ++x) out.push_back(canvas->ColourAt(x, y));
    return out;
  };
  const std::vector<COLORREF> plain = colours(0);
  for (int mode : {3, -1, 1000}) EXPECT_TRUE(colours(mode) == plain) << mode;
  EXPECT_FALSE(colours(1) == plain);
}

// Two wire boxes sharing the edge x = 5 (client x 250 at zoom 10): A from
// -5 to 5, B from 5 to 15.
class VptSceneMeshTest : public VptDrawTest {
protected:
  void SetUp() override {
    VptDrawTest::SetUp();
    HideObjects();
    v = Open(kVptTop, 400, 300);
    v->zoom = 10;
    a = Mesh(Vector{-5, -5, -5}, Vector{5, 5, 5});
    b = Mesh(Vector{5, -5, -5}, Vector{15, 5, 5});
    Set(a, MeshF::Color, 0x0000FF);
    Set(b, MeshF::Color, 0x00FF00);
  }
  void Set(int m, int field, int value) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(value, A_MESH, m, field);
    scene->Accept("mesh setting");
  }
  void Select(int m, bool on) {
    scene->Begin(QM_BEGIN_TAG);
    SetMeshSelectedState(scene.get(), m, on);
    scene->Accept("select");
  }
  POINT Pixel(double x, double y) {
    Map3DVpt map(v);
    map.Setup(nullptr, 0, nullptr);
    const double p[3] = {x, y, 0};
    Map3DPixel px;
    map.ProjectPoint(p, &px, nullptr);
    return POINT{px.x, px.y};
  }
  int Picked(POINT p) {
    std::unique_ptr<Thing> hit(v->PickThing(0, p));
    if (!hit) return -1;
    EXPECT_EQ(hit->GetKind(), KIND_MESH);
    return hit->GetMesh();
  }
  Viewport* v = nullptr;
  int a = -1, b = -1;
};

TEST_F(VptSceneMeshTest, PicksTrySelectedMeshesFirstAndShowTwoCounts) {
  const POINT shared = Pixel(5, 2);
  const struct {
    int showA, showB;
    bool selectA, selectB;
    int want;  // 0 = A, 1 = B, -1 none
  } cases[] = {
      {1, 1, false, false, 0}, {1, 1, false, true, 1}, {1, 1, true, true, 0}, {2, 1, false, false, 0},
      {0, 1, false, false, 1}, {1, 2, false, true, 1}, {0, 0, false, false, -1},
  };
  for (const auto& c : cases) {
    Set(a, MeshF::Show, c.showA);
    Set(b, MeshF::Show, c.showB);
    Select(a, c.selectA);
    Select(b, c.selectB);
    const int want = c.want < 0 ? -1 : c.want == 0 ? a : b;
    EXPECT_EQ(Picked(shared), want) << c.showA << " " << c.showB << " " << c.selectA << c.selectB;
  }
  Set(a, MeshF::Show, 1);
  Set(b, MeshF::Show, 1);
  Select(a, false);
  Select(b, false);
  // Only wires count: the middle of A's outline and a point just beyond
  // the tolerance outside it find nothing.
  EXPECT_EQ(Picked(Pixel(0, 0)), -1);
  const POINT left = Pixel(-5, 0);
  EXPECT_EQ(Picked(POINT{left.x - 2, left.y}), a);
  EXPECT_EQ(Picked(POINT{left.x - 6, left.y}), -1);
}

TEST_F(VptSceneMeshTest, SelectedMeshesAreDrawnOnTopAndShowTwoDraws) {
  const int keep = PrefInt(PrefId::SwRender);
  for (int sw : {0, 1, keep}) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(sw, PrefId::SwRender);
    TheWFPStore->Accept("Use software mesh render");
    scene->swRender = sw;  // as the preferences dialog passes it on
    Select(a, false);
    Select(b, false);
    Set(a, MeshF::Show, 2);
    const POINT shared = Pixel(5, 2), onlyA = Pixel(-5, 2);
    auto canvas = Paint(v, 10);
    EXPECT_EQ(canvas->ColourAt(onlyA.x, onlyA.y), 0x0000FFu) << sw;  // show 2 is drawn here
    EXPECT_EQ(canvas->ColourAt(shared.x, shared.y), 0x00FF00u) << sw;  // the later row on top
    Select(a, true);
    canvas = Paint(v, 10);
    const COLORREF selected = canvas->ColourAt(onlyA.x, onlyA.y);
    EXPECT_NE(selected, 0x404040u) << sw;
    EXPECT_EQ(canvas->ColourAt(shared.x, shared.y), selected) << sw;  // the selected one on top
  }
}

// The painter takes the scene's switch, which "Software mesh render"
// flips, whatever the preference it started from: shown vertices of size 0
// are one-pixel dots in the renderer and two-pixel pen dots on the context.
TEST_F(VptSceneMeshTest, TheScenesSoftwareSwitchChoosesThePainter) {
  const int keep = PrefInt(PrefId::SwRender);
  Set(b, MeshF::Show, 0);
  scene->Begin(QM_BEGIN_TAG);
  scene->Delete(scene->GetSafeCount(A_MESH, a, MeshF::Faces), A_MESH, a, MeshF::Faces, 0);
  scene->SetInt(1, A_MESH, a, MeshF::ShowVertices);
  scene->SetDouble(0, A_SCENE, ScnF::PerspSmallVertexSize);
  scene->Accept("dots only");
  const struct {
    int sceneSwitch, preference, dotPixels;
  } cases[] = {{1, 0, 1}, {0, 1, 4}};
  for (const auto& c : cases) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(c.preference, PrefId::SwRender);
    TheWFPStore->Accept("Use software mesh render");
    scene->swRender = c.sceneSwitch;
    auto canvas = Paint(v, 10);
    const POINT corner = Pixel(-5, -5);
    int lit = 0;
    for (int y = corner.y - 3; y <= corner.y + 3; ++y)
      for (int x = corner.x - 3; x <= corner.x + 3; ++x) lit += canvas->ColourAt(x, y) == 0x0000FFu;
    EXPECT_EQ(lit, c.dotPixels) << "switch " << c.sceneSwitch;
  }
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(keep, PrefId::SwRender);
  TheWFPStore->Accept("Use software mesh render");
}

TEST_F(VptSceneMeshTest, ALightAnswersOnItsRingBeforeTheMeshUnderIt) {
  scene->Begin(QM_BEGIN_TAG);
  const int l = scene->GetSafeCount(A_LIGHT);
  scene->NewNodeTab(A_LIGHT, l);
  scene->SetInt(1, A_LIGHT, l, LightF::Show);
  scene->SetInt(2, A_LIGHT, l, LightF::TimeMode);
  const Vector at{5, 2, 0};  // on the edge the two boxes share
  scene->Set(DT_VECTOR, &at, sizeof at, A_LIGHT, l, LightF::FixedPos);
  scene->Accept("light");
  const POINT c = Pixel(5, 2);
  std::unique_ptr<Thing> hit(v->PickThing(0, POINT{c.x + 8, c.y}));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->GetKind(), KIND_LIGHT);
  EXPECT_EQ(hit->GetCode(), l * 65536 + 0xFFFF);  // the light itself, no ray
  EXPECT_EQ(Picked(c), a);                        // inside the ring: the wire below
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(0, A_LIGHT, l, LightF::Show);
  scene->Accept("hide");
  EXPECT_EQ(Picked(POINT{c.x + 8, c.y}), -1);
}

// The edited mesh's shown vertices are picked before the helper point on
// them: A's corner (-5, -5) under a helper's cross answers with A's item
// while the vertex is drawn there (selected, or every vertex shown), within
// the tolerance; otherwise the helper answers (off the corner diagonally,
// inside A and away from its wires).
TEST_F(VptSceneMeshTest, TheEditedMeshsShownVerticesArePickedBeforeAHelper) {
  scene->Begin(QM_BEGIN_TAG);
  const int h = scene->GetSafeCount(A_HELPER);
  scene->NewNodeTab(A_HELPER, h);
  scene->SetInt(1, A_HELPER, h, HelpF::Show);
  const Vector at{-5, -5, 0};
  scene->Set(DT_VECTOR, &at, sizeof at, A_HELPER, h, HelpF::Pos);
  scene->Accept("helper");
  auto edit = [&](int mesh, bool selectCorner, int showVertices, int show) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(mesh, A_SCENE, ScnF::EditMesh);
    const int selected = selectCorner ? 0 : 3;  // the vertex (-5, -5, -5), or (5, 5, -5)
    scene->NewList(DT_INT, &selected, 4, A_MESH, a, MeshF::SelVertices);
    scene->Set(DT_INT, &selected, 4, A_MESH, a, MeshF::SelVertices, 0);
    scene->SetInt(showVertices, A_MESH, a, MeshF::ShowVertices);
    scene->SetInt(show, A_MESH, a, MeshF::Show);
    scene->Accept("edit");
  };
  const POINT c = Pixel(-5, -5);
  const struct {
    int mesh;
    bool selectCorner;
    int showVertices, show, dx;
    bool vertex;  // A's item, else the helper's
  } cases[] = {
      {0, true, 0, 1, 0, true},   {0, true, 0, 1, 4, true},  {0, true, 0, 1, 6, false}, {0, false, 1, 1, 0, true},
      {0, false, 0, 1, 0, false}, {0, true, 0, 0, 0, false}, {-1, true, 1, 1, 0, false}, {1, true, 1, 1, 0, false},
  };
  for (const auto& k : cases) {
    edit(k.mesh < 0 ? -1 : k.mesh == 0 ? a : b, k.selectCorner, k.showVertices, k.show);
    std::unique_ptr<Thing> hit(v->PickThing(0, POINT{c.x + k.dx, c.y - k.dx}));
    ASSERT_NE(hit, nullptr);
    if (k.vertex) {
      EXPECT_EQ(hit->GetKind(), KIND_MESH) << k.mesh << k.selectCorner << k.showVertices << k.show << k.dx;
      EXPECT_EQ(hit->GetMesh(), a);
    } else {
      EXPECT_EQ(hit->GetKind(), KIND_EXTRA) << k.mesh << k.selectCorner << k.showVertices << k.show << k.dx;
    }
  }
}

}  // namespace
