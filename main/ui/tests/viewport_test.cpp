// The viewport's geometry and window: orientations, the grid step and its
// label, the zoom on creation, resize, wheel and Zoom to Fill, the saved
// view state, the popup's mesh items and the orthographic mapping.
#include "ui/panels/viewport.h"
#include "ui/viewrefresh.h"

#include <gtk/gtk.h>

#include <cmath>
#include <limits>

#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/macwindow.h"
#include "platform/menu_pvt.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "ui/actions.h"
#include "ui/panels/map3dvpt.h"
#include "ui/tests/vpttest.h"
#include "ui/panels/vpticons.h"
#include "ui/vucache.h"

namespace {

// Where each kind puts the world axes: (u, v, d) of +X, +Y and +Z.
TEST(ViewportGeometry, BaseOrientationsOfTheSixKinds) {
  // Depth d grows towards the viewer: +Z gives d = 1 in a top view, and +X gives d = -1 in a left
  // view. Kinds 0 and 7 lie just outside the valid range and must give an empty name and an
  // all-zero orientation.
  const struct {
    int kind;
    const char* name;
    double x[3], y[3], z[3];
  } cases[] = {
      {1, "Top", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},     {2, "Bottom", {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
      {3, "Left", {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},  {4, "Right", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {5, "Front", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {6, "Back", {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {0, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},        {7, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    VptOrient o;
    // Starting from null shows that the name is set for the invalid kinds too, since a null string
    // doesn't equal "".
    const char* name = nullptr;
    VptBaseOrientation(c.kind, &o, &name);
    EXPECT_STREQ(name, c.name);
    const double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double* want[3] = {c.x, c.y, c.z};
    for (int a = 0; a < 3; ++a) {
      double v[3];
      VptApply(o, axes[a], v);
      // Exact comparison holds here because the products involve only 0, 1 and -1, and a negative
      // zero equals zero.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], want[a][i]) << c.name << " axis " << a << " comp " << i;
    }
  }
}

TEST(ViewportGeometry, InverseOfADegeneratePoseIsAllZeros) {
  // The third row is zero, so the determinant is 0 and no inverse exists. The result must be all
  // zeros, translation included, and not the infinities or NaN a division would give.
  VptOrient flat{{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {3, 4, 5}}, inverse;
  VptInvert(&inverse, flat);
  for (const auto& row : inverse.r)
    for (double v : row) EXPECT_EQ(v, 0);
  for (double v : inverse.t) EXPECT_EQ(v, 0);
}

// Zoom is in pixels per unit, so a step covers zoom · step pixels, and the smallest power of ten
// reaching 10 pixels wins. At zoom 9 a step of 1 covers 9 pixels and is too small, so 10 is taken;
// at 101 a step of 0.1 still covers 10.1.
TEST(ViewportGeometry, GridStepIsThePowerOfTenNotBelowTenPixels) {
  const struct {
    double zoom, step;
  } cases[] = {{10, 1}, {11, 1}, {9, 10}, {1, 10}, {0.99, 100}, {100, 0.1}, {101, 0.1}, {1000, 0.01}};
  // The tolerance scales with the step, as 0.1 and 0.01 have no exact binary form.
  for (const auto& c : cases) EXPECT_NEAR(VptGridStep(c.zoom), c.step, c.step * 1e-6) << c.zoom;
}

TEST(ViewportGeometry, SpacingLabels) {
  // The labels follow printf's %g with six significant digits, which is why 1000000 already
  // appears as 1e+06.
  const struct {
    double step;
    const char* text;
  } cases[] = {{1e-7, "1e-07"}, {1e-6, "1e-06"}, {0.5, "0.5"}, {10, "10"}, {1000000, "1e+06"}, {1e7, "1e+07"}};
  for (const auto& c : cases) {
    Str text;
    VptSpacingLabel(c.step, &text);
    EXPECT_STREQ(text.Text(), c.text) << c.step;
  }
}

// Zero, negative, NaN and infinite zooms fall back to 1. Finite positive values outside the range
// go to the nearer bound, so 1e300 becomes the maximum while infinity doesn't.
TEST(ViewportGeometry, ZoomIsKeptFiniteAndBounded) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in, out;
  } cases[] = {{2.5, 2.5}, {0, 1}, {-3, 1}, {std::nan(""), 1}, {inf, 1}, {1e300, kVptMaxZoom}, {1e-300, kVptMinZoom}};
  for (const auto& c : cases) EXPECT_EQ(VptClampZoom(c.in), c.out) << c.in;
}

TEST(ViewportIcons, DrawnEdgeCounts) {
  EXPECT_EQ(CameraIcon().edges.size(), 50u);
  EXPECT_EQ(ObjectIcon().edges.size(), 18u);
  EXPECT_EQ(LinkIcon().edges.size(), 12u);
}

TEST_F(ViewportTest, ANewViewIsOnePixelPerUnitAndAResizeKeepsTheVisibleWidth) {
  Viewport* v = Open(kVptTop, 400, 300);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->zoom, 1.0);
  EXPECT_EQ(v->centre[0], 0);
  EXPECT_EQ(v->centre[1], 0);
  // The view showed 400 / 1 = 400 units across, and 800 pixels for the same 400 units make the
  // zoom 2. The height plays no part in this.
  MoveWindow(pane, 0, 0, 800, 300, TRUE);
  EXPECT_EQ(v->clientWidth, 800);
  EXPECT_DOUBLE_EQ(v->zoom, 2.0);
}

TEST_F(ViewportTest, PixelsAndWorldRoundTripInEveryKind) {
  for (int kind = 1; kind <= 6; ++kind) {
    Viewport* v = Open(kind, 200, 100);
    v->zoom = 4;
    v->centre[0] = 1.5;
    v->centre[1] = -2;
    double w[3];
    v->PixelToWorld(130, 20, w);
    double x, y;
    v->WorldToPixel(w, &x, &y);
    EXPECT_NEAR(x, 130, 1e-9) << kind;
    EXPECT_NEAR(y, 20, 1e-9) << kind;
    // The client centre shows the view centre.
    double c[3];
    // A round trip would also pass with a mapping that is wrong the same way in both directions.
    // This ties the middle pixel of the 200 × 100 pane to the centre set above.
    v->PixelToWorld(100, 50, c);
    VptOrient o = v->orient;
    double uv[3];
    VptApply(o, c, uv);
    EXPECT_NEAR(uv[0], 1.5, 1e-12);
    EXPECT_NEAR(uv[1], -2, 1e-12);
  }
}

// A cursor coordinate outside the client area is replaced by the middle of that axis, each axis by
// itself. In the 400 × 300 pane (-5, 40) therefore holds (200, 40), (50, 300) holds (50, 150), and
// (1000, -1) holds the centre (200, 150).
TEST_F(ViewportTest, AWheelNotchKeepsThePointUnderTheCursor) {
  Viewport* v = Open(kVptFront, 400, 300);
  v->zoom = 3;
  const struct {
    int x, y;
    int keepX, keepY;  // the pixel whose world point must stay put
  } cases[] = {{50, 40, 50, 40}, {399, 299, 399, 299}, {-5, 40, 200, 40}, {50, 300, 50, 150}, {1000, -1, 200, 150}};
  for (const auto& c : cases) {
    double before[3], after[3];
    v->PixelToWorld(c.keepX, c.keepY, before);
    // The view isn't reset between cases, so each one is measured against the zoom the last one
    // left.
    const double z = v->zoom;
    v->ZoomAt(120, c.x, c.y);
    // One notch of 120 scales by the square root of 2, so two notches double the zoom.
    EXPECT_NEAR(v->zoom, z * std::sqrt(2.0), z * 1e-6);
    v->PixelToWorld(c.keepX, c.keepY, after);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i], before[i], 1e-9) << c.x << "," << c.y;
  }
}

TEST_F(ViewportTest, WheelZoomStopsAtTheBounds) {
  Viewport* v = Open();
  // 400 notches would multiply the zoom by 2 to the power 200, so the bound has to stop it.
  for (int i = 0; i < 400; ++i) SendMessage(pane, 3840, MAKEWPARAM(0, 120), MAKELPARAM(10, 10));
  EXPECT_EQ(v->zoom, kVptMaxZoom);
  // The way back crosses the whole range from the upper bound, hence twice the notches. The delta
  // travels in the high word as 16 bits, where -120 becomes 65416 and has to be read as signed.
  for (int i = 0; i < 800; ++i) SendMessage(pane, 3840, MAKEWPARAM(0, static_cast<uint16_t>(-120)), MAKELPARAM(10, 10));
  EXPECT_EQ(v->zoom, kVptMinZoom);
  // Each notch also shifts the centre to hold the point under the cursor, so the centre has to
  // stay finite at both extremes.
  EXPECT_TRUE(std::isfinite(v->centre[0]) && std::isfinite(v->centre[1]));
}

TEST_F(ViewportTest, ZoomToFillOfNothingShowsTheOrigin) {
  const struct {
    int w, h;
  } cases[] = {{400, 300}, {300, 500}, {1, 1}};
  HideObjects();
  for (const auto& c : cases) {
    Viewport* v = Open(kVptTop, c.w, c.h);
    // Centre and zoom are moved off first, so the values below can only come from the command.
    v->centre[0] = 7;
    v->zoom = 55;
    SendMessage(pane, WM_COMMAND, 40175, 0);
    EXPECT_EQ(v->centre[0], 0);
    EXPECT_EQ(v->centre[1], 0);
    // With nothing to frame, the view fits a square of 1000 units around the origin and leaves a
    // tenth as margin. 400 × 300 gives 0.9 · 300 / 1000 = 0.27, with the smaller side deciding.
    EXPECT_NEAR(v->zoom, 0.9 * std::min(c.w, c.h) / 1000.0, 1e-12) << c.w << "x" << c.h;
  }
}

TEST_F(ViewportTest, ZoomToFillFramesTheHelperPoints) {
  HideObjects();
  scene->Begin(QM_BEGIN_TAG);
  // A top view uses x and y alone, so the box runs from -2 to 6 and from 1 to 5 with its centre at
  // (2, 3). The z values 9 and -3 must have no influence.
  for (const Vector& p : {Vector{-2, 1, 9}, Vector{6, 5, -3}}) {
    scene->SetHelperPos(scene->NewHelper(), p);
  }
  scene->Accept("helpers");
  Viewport* v = Open(kVptTop, 400, 200);
  SendMessage(pane, WM_COMMAND, 40175, 0);
  EXPECT_DOUBLE_EQ(v->centre[0], 2);
  EXPECT_DOUBLE_EQ(v->centre[1], 3);
  // The box is 8 × 4: 8/400 = 4/200, so s = 0.02.
  EXPECT_DOUBLE_EQ(v->zoom, 0.9 / 0.02);
}

// Flexes count only while the views draw them; an end handle counts only
// while it is in force.
TEST_F(ViewportTest, ZoomToFillFramesTheDrawnFlexesAndTheirEndHandles) {
  HideObjects();
  scene->Begin(QM_BEGIN_TAG);
  const int f = scene->GetSafeCount(A_FLEX);
  scene->NewNodeTab(A_FLEX, f);
  scene->SetInt(1, A_FLEX, f, FlexF::Shown);
  scene->SetInt(-1, A_FLEX, f, FlexF::Object);
  const Vector seeds[] = {{-4, -2, 0}, {4, 2, 0}};
  scene->NewList(DT_VECTOR, &seeds[0], sizeof seeds[0], A_FLEX, f, FlexF::SeedPoints);
  for (int i = 0; i < 2; ++i) scene->Set(DT_VECTOR, &seeds[i], sizeof seeds[i], A_FLEX, f, FlexF::SeedPoints, i);
  // The start handle lies far outside and is switched off below, so counting it by mistake would
  // spoil both centre and zoom.
  const Vector start{-100, -100, 0}, end{10, 20, 0};
  scene->Set(DT_VECTOR, &start, sizeof start, A_FLEX, f, FlexF::StartHandle);
  scene->Set(DT_VECTOR, &end, sizeof end, A_FLEX, f, FlexF::EndHandle);
  scene->SetInt(0, A_FLEX, f, FlexF::ShowStart);
  scene->SetInt(1, A_FLEX, f, FlexF::ShowEnd);
  scene->Accept("flex");
  // When drawn, the seed points and the end handle span 14 × 22 units. The height needs 22 / 200 =
  // 0.11 units per pixel against 14 / 400 = 0.035 for the width, so it decides and the zoom is 0.9
  // / 0.11, about 8.18. When not drawn, the empty view's 1000 units apply.
  const struct {
    bool drawn;
    double cu, cv, zoom;
  } cases[] = {
      {false, 0, 0, 0.9 * 200 / 1000.0},
      // u from -4 to 10, v from -2 to 20: 14/400 < 22/200.
      {true, 3, 9, 0.9 / (22.0 / 200)},
  };
  for (const auto& c : cases) {
    // Bit 13 of the scene's view flags switches the drawing of flexes. It is set or cleared
    // explicitly, so neither case depends on the state before it.
    if (c.drawn) scene->viewFlags |= 1u << 13;
    else scene->viewFlags &= ~(1u << 13);
    Viewport* v = Open(kVptTop, 400, 200);
    SendMessage(pane, WM_COMMAND, 40175, 0);
    EXPECT_NEAR(v->centre[0], c.cu, 1e-9) << c.drawn;
    EXPECT_NEAR(v->centre[1], c.cv, 1e-9) << c.drawn;
    EXPECT_NEAR(v->zoom, c.zoom, 1e-9) << c.drawn;
  }
}

TEST_F(ViewportTest, TheViewStateKeepsCentreAndScaleAndRefusesNonFiniteValues) {
  Viewport* v = Open(kVptLeft, 400, 300);
  v->zoom = 8;
  v->centre[0] = 3;
  v->centre[1] = -4;
  // What survives is the visible width, 400 / 8 = 50 units, and not the zoom itself. On a pane of
  // 200 pixels that comes back as 200 / 50 = 4.
  SendMessage(pane, WMU_SAVEVIEWSTATE, 0, 0);
  v = Open(kVptLeft, 200, 300);
  EXPECT_DOUBLE_EQ(v->zoom, 4);  // the same world width on half the pixels
  EXPECT_EQ(v->centre[0], 3);
  EXPECT_EQ(v->centre[1], -4);
  // Both values are spoiled before a second save. The next view must open at zoom 1, neither with
  // the NaN nor with the 4 that the earlier state would give.
  v->zoom = std::nan("");
  v->centre[0] = std::numeric_limits<double>::infinity();
  SendMessage(pane, WMU_SAVEVIEWSTATE, 0, 0);
  v = Open(kVptLeft, 200, 300);
  EXPECT_EQ(v->zoom, 1.0);
  EXPECT_TRUE(std::isfinite(v->centre[0]));
}

TEST_F(ViewportTest, MeshItemsAreGreyedWithoutAMeshSelection) {
  Viewport* v = Open();
  HMENU menu = CreatePopupMenu();
  int position = 0;
  // The first five ids are the mesh commands expected to be greyed. The last two are check items
  // that UpdatePopup marks from the scene's state.
  for (int id : {40171, 40345, 40173, 40174, 40184, 40166, 40088}) {
    MENUITEMINFO item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_ID | MIIM_TYPE;
    item.fType = MFT_STRING;
    item.wID = id;
    item.dwTypeData = const_cast<char*>("item");
    InsertMenuItem(menu, position++, TRUE, &item);
  }
  const int t = Tracker3D(0, 0, 0);
  // Both an empty selection and a selected tracker must leave the mesh commands grey, as neither
  // is a mesh.
  for (bool trackerSelected : {false, true}) {
    scene->Begin(QM_BEGIN_TAG);
    if (trackerSelected) {
      TrackerThing item(scene.get(), t);
      SelectThing(scene.get(), &item);
    } else {
      SelectThing(scene.get(), nullptr);
    }
    scene->Accept("select");
    v->UpdatePopup(menu);
    for (int id : {40171, 40345, 40173, 40174, 40184}) {
      MENUITEMINFO info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_STATE;
      // FALSE makes the lookup go by command id, whereas the items were inserted by position.
      GetMenuItemInfo(menu, id, FALSE, &info);
      EXPECT_EQ(info.fState & MFS_GRAYED, static_cast<UINT>(MFS_GRAYED)) << id;
    }
    MENUITEMINFO move{};
    move.cbSize = sizeof move;
    move.fMask = MIIM_STATE;
    GetMenuItemInfo(menu, 40166, FALSE, &move);
    EXPECT_TRUE(move.fState & MFS_CHECKED);  // tool 0, not creating
    GetMenuItemInfo(menu, 40088, FALSE, &move);
    EXPECT_TRUE(move.fState & MFS_CHECKED);  // show 3-D points is on
  }
  DestroyMenu(menu);
}

TEST_F(ViewportTest, PopupRunsTheCreationMenuHookWithItsSceneAndMenu) {
  Viewport* v = Open();
  HMENU menu = CreatePopupMenu();
  // The hook below captures nothing, so it can hand its arguments back only through statics. They
  // are cleared by hand because statics keep their values when the test is run again in one
  // process.
  static QilI* seenScene;
  static HMENU seenMenu;
  seenScene = nullptr;
  seenMenu = nullptr;
  TheCreationMenuHook = [](QilI* s, HMENU m) {
    seenScene = s;
    seenMenu = m;
  };
  v->UpdatePopup(menu);
  // The hook is global and would otherwise run for the popups of later tests.
  TheCreationMenuHook = nullptr;
  EXPECT_EQ(seenScene, scene.get());
  EXPECT_EQ(seenMenu, menu);
  DestroyMenu(menu);
}

TEST_F(ViewportTest, TheMappingProjectsLikeTheViewAndHasNoCamera) {
  // The odd size makes the halves uneven: the middle pixel is 301 >> 1 = 150 and 201 >> 1 = 100,
  // so the mapping and the view must round alike.
  Viewport* v = Open(kVptRight, 301, 201);
  v->zoom = 2.5;
  v->centre[0] = 1;
  v->centre[1] = 2;
  Map3DVpt map(v);
  map.Setup(nullptr, 0, nullptr);
  const double points[][3] = {{0, 0, 0}, {3, -7, 11}, {-20, 40, 2}};
  for (const auto& p : points) {
    Map3DPixel px;
    EXPECT_EQ(map.ProjectPoint(p, &px, nullptr), 1);
    const POINT q = v->Project(p);
    // Whole pixels are compared, so the mapping has to use the same rounding as the view's own
    // Project and not merely the same formula.
    EXPECT_EQ(px.x, q.x);
    EXPECT_EQ(px.y, q.y);
  }
  // The view centre is (u, v) = (1, 2): world (0, 1, 2) in a right view.
  const double centre[3] = {0, 1, 2};
  Map3DPixel px;
  map.ProjectPoint(centre, &px, nullptr);
  EXPECT_EQ(px.x, 301 >> 1);
  EXPECT_EQ(px.y, 201 >> 1);
  EXPECT_EQ(map.HasCamera(), 0);
  EXPECT_EQ(map.GetCamera(), -1);
  // The nines show that ToCamera writes zeros instead of leaving its output alone. The pixel
  // likewise still holds (150, 100) from above when ProjectCameraPoint has to clear it.
  double c[3] = {9, 9, 9};
  map.ToCamera(centre, c);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[2], 0);
  EXPECT_EQ(map.ProjectCameraPoint(centre, &px), 0);
  EXPECT_EQ(px.x, 0);
  EXPECT_EQ(px.y, 0);
}

TEST_F(ViewportTest, ObjectCoordinatesKeepTheActiveObjectFixedWhileTimeMoves) {
  scene->Begin(QM_BEGIN_TAG);
  for (int f = 0; f < 2; ++f) {
    OldTransformKey pose{};
    // The existing pose is read first so that the fields not set here keep their values.
    scene->GetObjPose(scene->activeObject, f, &pose, kPathSolvedElseSeed);
    pose.xform = Transform{{0, 1, 0, -1, 0, 0, 0, 0, 1, 5.0 + 4 * f, -2, 1}};  // turned 90 degrees about Z
    pose.state = 2;
    scene->SetObjPose(scene->activeObject, f, &pose, kPathSeed);
  }
  scene->Accept("poses");
  Viewport* v = Open(kVptTop, 200, 100);
  v->zoom = 10;
  scene->ui.toolCosys = 1;
  for (int f = 0; f < 2; ++f) {
    scene->currentFrame = f;
    // The orientation depends on the object's pose at the current frame, so it must be set up
    // again after each change of frame or coordinate system.
    v->SetupOrientation();
    // The object's own point (1, 0, 0), in the world (1, 0, 0)·R + t, lands on
    // the same pixel at both frames.
    const double world[3] = {5.0 + 4 * f, -1, 1};
    double x, y;
    v->WorldToPixel(world, &x, &y);
    // In object coordinates the point stays one unit right of the centre, 100 + 1 · 10 = 110. In
    // world coordinates it would move from pixel 150 to 190.
    EXPECT_NEAR(x, 110, 1e-9) << f;
    EXPECT_NEAR(y, 50, 1e-9) << f;
  }
  scene->ui.toolCosys = 0;
  v->SetupOrientation();
  const double origin[3] = {0, 0, 0};
  double x, y;
  v->WorldToPixel(origin, &x, &y);
  EXPECT_NEAR(x, 100, 1e-12);
  EXPECT_NEAR(y, 50, 1e-12);
}

TEST_F(ViewportTest, TooltipsNameTheTrackerWithItsKindsColour) {
  HideObjects();
  Viewport* v = Open(kVptTop, 200, 100);
  // The tracker sits at the world origin, which is pixel (100, 50) in this pane. The tip is asked
  // for at (102, 52), so a pointer two pixels off on both axes must still find it.
  const int t = Tracker3D(0, 0, 0);
  scene->Begin(QM_BEGIN_TAG);
  scene->SetString("Corner", A_TRACKER, t, TrkF::Name);
  scene->Accept("name");
  const struct {
    int blip;
    int colour;
  } cases[] = {{-1, 86}, {4, 87}};
  for (const auto& c : cases) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(c.blip, A_TRACKER, t, TrkF::BlipSource);
    scene->Accept("blip");
    Str text;
    // GetTipColor takes no position and answers for the tip last looked up, so GetTipText has to
    // be called first.
    EXPECT_EQ(v->GetTipText(pane, POINT{102, 52}, &text), 1);
    EXPECT_STREQ(text.Text(), "Corner");
    EXPECT_EQ(v->GetTipColor(), c.colour);
  }
  Str none;
  EXPECT_EQ(v->GetTipText(pane, POINT{20, 20}, &none), 0);
  // After a miss the colour must return to the plain one and not keep the last tracker's.
  EXPECT_EQ(v->GetTipColor(), 73);
}

TEST_F(ViewportTest, AnObjectWithEmptyPathsAddsNothingToFillOrPicture) {
  // The camera alone is shown, and both of its paths are emptied.
  scene->Begin(QM_BEGIN_TAG);
  // The active object serves as the camera here, and deleting all its entries from index 0 leaves
  // the object in place with no poses.
  const int cam = scene->activeObject.row;
  for (int field : {ObjF::SolvedPath, ObjF::SeedPath}) {
    const int n = scene->GetSafeCount(A_OBJ, cam, field);
    if (n > 0) scene->Delete(n, A_OBJ, cam, field, 0);
  }
  scene->Accept("empty paths");
  ASSERT_EQ(scene->GetSafeCount(A_OBJ, cam, ObjF::SeedPath), 0);
  scene->showPathsFor = 1;
  Viewport* v = Open(kVptTop, 400, 300);
  SendMessage(pane, WM_COMMAND, 40175, 0);
  EXPECT_EQ(v->centre[0], 0);
  EXPECT_EQ(v->centre[1], 0);
  EXPECT_NEAR(v->zoom, 0.9 * 300 / 1000.0, 1e-12);
  // This paints at once. There is nothing to compare; the point is that drawing an object without
  // a single pose completes.
  RedrawWindow(pane, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

TEST_F(ViewportTest, FillAllFramesEveryOpenViewportAndAClosedOneLeavesTheList) {
  HideObjects();
  Viewport* a = Open(kVptTop, 400, 300);
  ViewportCreate create{scene.get(), kVptFront};
  // Open serves the fixture's own pane, so the second view is made directly, with its scene and
  // kind passed as the creation parameter.
  HWND second = CreateWindowEx(0, "Viewport", "Front", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, top, nullptr,
                               AppInstance, &create);
  Viewport* b = GetViewport(second);
  ASSERT_EQ(scene->viewWindows.Count(), 2);
  // The same odd zoom in both views shows that the action changes each, and by its own size: 0.27
  // for 300 pixels of height and 0.09 for 100.
  a->zoom = b->zoom = 77;
  DoAction(scene.get(), 30054, 0);  // "Fill All"
  EXPECT_NEAR(a->zoom, 0.9 * 300 / 1000.0, 1e-12);
  EXPECT_NEAR(b->zoom, 0.9 * 100 / 1000.0, 1e-12);
  DestroyWindow(second);
  ASSERT_EQ(scene->viewWindows.Count(), 1);
  EXPECT_EQ(scene->viewWindows[0], pane);
}

TEST_F(ViewportTest, EscapeWithoutADragGoesToTheMainWindow) {
  Open();
  int keys = 0;
  HWND mainWindow = Top(500, 0, 50, 50);
  scene->mainWindow = mainWindow;
  // The override sees the messages sent to windows and counts the key presses that reach the main
  // window. It returns false, so it only watches and doesn't claim the message.
  Override() = [&](HWND w, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (w == mainWindow && msg == WM_KEYDOWN) ++keys;
    return false;
  };
  SendMessage(pane, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(keys, 1);
  scene->mainWindow = nullptr;
  Override() = nullptr;  // it holds this test's locals; tear-down still sends messages
}

// Shift+F10 and the Menu key on an orthographic view open the menu its
// still right click opens, made from the scene and not from a point, at the
// pane's centre wherever the pointer rests (over the pane's corner, or
// pushed off it past the screen's corner).
TEST_F(ViewportTest, TheKeyboardOpensTheViewMenuOfEachOrthographicKind) {
  const struct {
    int kind;
    LPARAM pointer;
  } kCases[] = {{kVptTop, MAKELPARAM(3, 3)}, {kVptFront, MAKELPARAM(-500, -500)}, {kVptTop, MAKELPARAM(395, 290)}};
  for (const auto& c : kCases) {
    const int kind = c.kind;
    Viewport* v = Open(kind);
    // The pointer is placed after the view is open and kept away from the pane's centre, so a menu
    // that followed it would miss the expected place.
    TestCursor() = c.pointer;
    ASSERT_NE(v, nullptr);
    ShowWindow(top, SW_SHOW);
    // The menu can be shown only once the window is really on screen, which GTK brings about
    // through its event loop, hence the wait.
    ASSERT_TRUE(
        RunUntil([&] { return IsWindowVisible(pane) && gtk_widget_get_mapped(top->nsWindow); }));
    HMENU menu = CreatePopupMenu();
    AppendMenuString(menu, 40001, "Zoom to Fill");
    v->popup = menu;
    SetFocus(pane);
    EXPECT_TRUE(OpenContextMenuByKey(pane)) << kind;
    GtkWidget* shown = OpenPopupMenuWidget();
    EXPECT_NE(shown, nullptr) << kind;
    POINT centre{200, 150};
    ClientToScreen(pane, &centre);
    // The origin stays negative until the menu has been placed, so its position is read only after
    // that.
    ASSERT_TRUE(RunUntil([] { return OpenPopupMenuOrigin().x >= 0; }));
    const POINT origin = OpenPopupMenuOrigin();
    EXPECT_LE(std::abs(origin.x - centre.x), 12) << kind << ": the menu opened at x " << origin.x;
    EXPECT_LE(std::abs(origin.y - centre.y), 12) << kind << ": the menu opened at y " << origin.y;
    if (shown) gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown));
    // The menu closes through the event loop as well. Waiting for it keeps the handle from being
    // destroyed while the widget is still up.
    ASSERT_TRUE(RunUntil([] { return OpenPopupMenuWidget() == nullptr; }));
    EXPECT_EQ(GetCapture(), nullptr) << "the right click leaves no drag behind";
    // The view is detached from the menu before the menu is destroyed, so it never holds a dead
    // handle.
    v->popup = nullptr;
    DestroyMenu(menu);
  }
}

}  // namespace
