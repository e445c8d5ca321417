// Roto spline rows: creation in every shape, names, deletion and moves, the
// enable track, control points, the lock, the full-frame test, aspect
// changes and the upgrade of old rows.
#include "roto/access/rotoaccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camview/tests/camtest.h"
#include "roto/access/rotohooks.h"
#include "roto/rotolayer.h"
#include "roto/tests/rotohelp.h"
#include "scene/sceneaxs.h"

namespace {

// The hook lambdas in SetUp capture nothing, so the fake clock (in seconds), the beep count and
// the posted messages live at namespace scope. They outlast a test, so SetUp resets them each
// time.
double gClock = 0;
int gSounds = 0;
std::vector<std::string> gPosted;

class RotoAccessTest : public CamTest {
 protected:
  void SetUp() override {
    CamTest::SetUp();
    InstallRotoHooks();
    gClock = 10;
    gSounds = 0;
    gPosted.clear();
    SetLockoutHooks(LockoutHooks{[] { return gClock; }, [] { ++gSounds; },
                                 [](QilI*, const char* text) { gPosted.emplace_back(text); }});
  }
  void TearDown() override {
    // The hooks go back before the base class tears down, so later tests outside this fixture do
    // not run on the fake clock or add to gPosted.
    ResetLockoutHooks();
    SetRotoHooks(RotoHooks());
    CamTest::TearDown();
  }
  std::string NameOf(int sp) {
    Str s;
    scene.GetString(&s, A_SPLINE, sp, SplF::Name);
    return s.Text();
  }
  std::vector<int> ShotList(int shot) {
    std::vector<int> out;
    for (int k = 0; k < scene.GetSafeCount(A_SHOT, shot, ShotF::Splines); ++k)
      out.push_back(scene.GetInt(A_SHOT, shot, ShotF::Splines, k));
    return out;
  }
  // Returned as a pair so that tests can compare a position from before an edit with one from
  // after it, exactly, in a single EXPECT_EQ.
  std::pair<double, double> At(int sp, int k, int frame) {
    double u, v;
    scene.GetSplineVertexUV(sp, k, frame, false, &u, &v);
    return {u, v};
  }
  // Shot 0 holding only a full-frame spline of the camera.
  int OnlyFullFrame() {
    // Runs from the last row down: deleting a row renumbers those above it, so a loop going up
    // would skip rows.
    for (int s = scene.GetSafeCount(A_SPLINE) - 1; s >= 0; --s) scene.DeleteSpline(s);
    const int sp = scene.CreateSpline(0, SplineShape::FullFrame());
    // The owner matters to the full-frame test: with the object set to -1 the same spline no
    // longer passes.
    scene.SetSplineObject(sp, cam);
    return sp;
  }
};

// Control points 0 and 1 are the centre and its handle, so an outline starts at 2 and a four-point
// shape counts six. The box is given with its v values swapped (0.25, then -0.25) and still starts
// at the smaller one, (-0.5, -0.25).
TEST_F(RotoAccessTest, ShapesGiveTheirControlPoints) {
  const double A = 16.0 / 9.0;
  const struct {
    SplineShape shape;
    int count;
    int corner;
    double u2, v2;  // the first outline vertex, absolute
  } cases[] = {
      {SplineShape::Plain(), 2, -1, 0, 0},
      {SplineShape::FullFrame(), 6, 1, A, -1},
      {SplineShape::Box(-0.5, 0.25, 0.5, -0.25), 6, 1, -0.5, -0.25},
      {SplineShape::Circle(0.3, 0.1, -0.1, 0.1), 6, 0, 0.3, 0.1},  // the first vertex lies at P
  };
  for (const auto& c : cases) {
    const int sp = scene.CreateSpline(0, c.shape);
    EXPECT_EQ(scene.GetSafeCount(A_SPLINEVTX, sp), c.count) << c.shape.kind;
    EXPECT_EQ(ShotList(0).back(), sp);
    EXPECT_EQ(scene.GetSplineVertexCorner(sp, 1), 0);
    // A plain spline has no outline vertex to look at; its corner and position entries in the
    // table are fillers.
    if (c.count < 6) continue;
    EXPECT_EQ(scene.GetSplineVertexCorner(sp, 2), c.corner) << c.shape.kind;
    // The shape is keyed at frame 0 only, so reading at frame 7 also shows that the position holds
    // after the last key.
    const auto p = At(sp, 2, 7);
    EXPECT_NEAR(p.first, c.u2, 1e-6) << c.shape.kind;
    EXPECT_NEAR(p.second, c.v2, 1e-6) << c.shape.kind;
  }
}

TEST_F(RotoAccessTest, AlphaLayersAreNamedFromTheirFile) {
  const int a = scene.CreateSpline(0, SplineShape::AlphaFile("/mattes/matte_0001.png"));
  const int b = scene.CreateSpline(0, SplineShape::AlphaFile("/mattes/matte_0001.png"));
  const int c = scene.CreateSpline(0, SplineShape::AlphaFile("plate.0001"));
  // The folder, the extension and the digits before it are dropped: matte_0001.png gives "matte_".
  // The second layer of that file gets a 1 added to keep the names apart. In "plate.0001" the
  // digits go but the dot stays.
  EXPECT_EQ(NameOf(a), "matte_");
  EXPECT_EQ(NameOf(b), "matte_1");
  EXPECT_EQ(NameOf(c), "plate.");
  EXPECT_EQ(scene.GetInt(A_SPLINE, a, SplF::LayerType), 2);
  EXPECT_EQ(scene.GetSafeCount(A_SPLINEVTX, a), 0);
}

TEST_F(RotoAccessTest, DeletingRenumbersTheShotListsAndDropsKeySelections) {
  for (int s = scene.GetSafeCount(A_SPLINE) - 1; s >= 0; --s) scene.DeleteSpline(s);
  for (int i = 0; i < 4; ++i) scene.CreateSpline(0, SplineShape::Plain());
  scene.NewNodeTab(A_SCENE, ScnF::KeySelections);
  scene.SetInt(5, A_SCENE, ScnF::KeySelections, 0);
  // The list 0, 1, 2, 3 loses the 2, and the old row 3 becomes row 2, so the list must read 0, 1,
  // 2. Without the renumbering it would point past the end of the table.
  scene.DeleteSpline(2);
  EXPECT_EQ(ShotList(0), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(scene.GetSafeCount(A_SPLINE), 3);
  EXPECT_EQ(scene.GetSafeCount(A_SCENE, ScnF::KeySelections), 0);
  // A copy takes a new number and goes on its shot's list.
  const int d = scene.DuplicateSpline(0);
  EXPECT_EQ(NameOf(d), "Spline3");
  EXPECT_EQ(ShotList(0).back(), d);
  EXPECT_NE(scene.GetSafeCount(A_SPLINEVTX, d), 0);
}

TEST_F(RotoAccessTest, MovingToItsOwnShotChangesNothing) {
  const int sp = scene.CreateSpline(0, SplineShape::Plain());
  const std::vector<int> before = ShotList(0);
  // Cleared after the creation, so that a nonzero value below could only come from the move.
  scene.SetSplinesChanged(0);
  scene.MoveSplineToShot(sp, 0);
  EXPECT_EQ(ShotList(0), before);
  EXPECT_EQ(scene.GetSplinesChanged(), 0);
}

TEST_F(RotoAccessTest, EnableTrackAndKeys) {
  const int sp = scene.CreateSpline(0, SplineShape::Plain());
  EXPECT_FALSE(scene.IsSplineKeyedAt(sp, 5));
  scene.SetSplineEnabled(sp, 5, false);
  EXPECT_TRUE(scene.IsSplineKeyedAt(sp, 5));
  EXPECT_TRUE(scene.IsSplineKeyedAt(sp, 0));  // the shape's keys at frame 0
  // The result is the number of keys removed, so repeating the call on the emptied frame gives 0.
  EXPECT_EQ(scene.DeleteSplineEnableKeys(sp, 5, 0), 1);
  EXPECT_EQ(scene.DeleteSplineEnableKeys(sp, 5, 0), 0);
  EXPECT_FALSE(scene.IsSplineKeyedAt(sp, 5));
}

TEST_F(RotoAccessTest, LockedSplinesRefuseEditsAndBeepOncePerInterval) {
  const int sp = scene.CreateSpline(0, SplineShape::Box(-0.5, -0.5, 0.5, 0.5));
  scene.SetInt(1, A_SPLINE, sp, SplF::Lock);
  const auto before = At(sp, 2, 0);
  const struct {
    const char* what;
    void (*edit)(QilI&, int);
  } cases[] = {
      {"vertex", [](QilI& s, int sp) { s.SetSplineVertexUV(sp, 2, 0, 0.9, 0.9, true, false); }},
      {"key all", [](QilI& s, int sp) { s.KeyAllSplineVertices(sp, 3); }},
      {"insert", [](QilI& s, int sp) { s.InsertSplineVertex(sp, 2.5); }},
      {"append", [](QilI& s, int sp) { EXPECT_EQ(s.AppendSplineVertex(sp), -1); }},
      {"delete", [](QilI& s, int sp) { s.DeleteSplineVertex(sp, 2); }},
      {"corner", [](QilI& s, int sp) { s.SetSplineVertexCorner(sp, 2, 0); }},
      {"enable", [](QilI& s, int sp) { s.SetSplineEnabled(sp, 4, false); }},
      {"enable keys", [](QilI& s, int sp) { EXPECT_EQ(s.DeleteSplineEnableKeys(sp, 0, 8), 0); }},
  };
  for (const auto& c : cases) {
    // Each edit must be refused exactly once, even one that covers several points such as "key
    // all", because the number of messages is compared with the number of cases.
    c.edit(scene, sp);
    gClock += 0.5;
  }
  // Each check covers some of the refused edits: the vertex count for insert, append and delete,
  // the single key on point 0 for "key all" at frame 3, and the single enable word for both enable
  // edits.
  EXPECT_EQ(scene.GetSafeCount(A_SPLINEVTX, sp), 6);
  EXPECT_EQ(scene.GetSafeCount(A_SPLINEVTX, sp, 0), 1);
  EXPECT_EQ(scene.GetSplineVertexCorner(sp, 2), 1);
  EXPECT_EQ(scene.GetCount(A_SPLINE, sp, SplF::Enables), 1);
  EXPECT_EQ(At(sp, 2, 0), before);
  // Messages are not held back by the interval as beeps are. This is an ASSERT because the next
  // line reads the first message.
  ASSERT_EQ(gPosted.size(), std::size(cases));
  EXPECT_EQ(gPosted[0], "Trying to change something that is locked!");
  // Eight refusals 0.5 s apart over 3.5 s: a beep at 0, 1.5 and 3.
  EXPECT_EQ(gSounds, 3);
  // Names, selection flags and deletion do not look at the lock.
  scene.SetSplineName(sp, "Kept");
  scene.SetSplineVertexSelected(sp, 2, true);
  EXPECT_EQ(NameOf(sp), "Kept");
  EXPECT_TRUE(scene.IsSplineVertexSelected(sp, 2));
}

TEST_F(RotoAccessTest, InsertAppendAndDeleteControlPoints) {
  const int sp = scene.CreateSpline(0, SplineShape::Box(-0.5, -0.5, 0.5, 0.5));
  // Inserting at 2.5 keys the new vertex at the middle of the edge 2 -> 3.
  scene.InsertSplineVertex(sp, 2.5);
  ASSERT_EQ(scene.GetSafeCount(A_SPLINEVTX, sp), 7);
  const auto mid = At(sp, 3, 0);
  EXPECT_NEAR(mid.first, 0, 1e-6);
  EXPECT_NEAR(mid.second, -0.5, 1e-6);
  EXPECT_TRUE(scene.IsSplineVertexKeyed(sp, 3, 0));
  EXPECT_EQ(scene.GetSplineVertexCorner(sp, 3), 0);
  EXPECT_EQ(scene.GetCount(A_SPLINE, sp, SplF::PointFlags), 7);
  // On a plain spline the new vertex has an empty track, for the caller to key.
  const int plain = scene.CreateSpline(0, SplineShape::Plain());
  scene.InsertSplineVertex(plain, 1);
  EXPECT_EQ(scene.GetSafeCount(A_SPLINEVTX, plain), 3);
  EXPECT_EQ(scene.GetSafeCount(A_SPLINEVTX, plain, 2), 0);
  EXPECT_EQ(scene.AppendSplineVertex(plain), 3);
  // Centre and handle stay; outline vertices go.
  scene.DeleteSplineVertex(plain, 1);
  scene.DeleteSplineVertex(plain, 3);
  EXPECT_EQ(scene.GetSafeCount(A_SPLINEVTX, plain), 3);
  EXPECT_EQ(scene.GetCount(A_SPLINE, plain, SplF::SelectedPoints), 3);
  // Bad parameters do nothing.
  for (double p : {-1.0, 99.0, std::nan("")}) scene.InsertSplineVertex(plain, p);
  EXPECT_EQ(scene.GetSafeCount(A_SPLINEVTX, plain), 3);
}

TEST_F(RotoAccessTest, OutlinePointByFraction) {
  const int sp = scene.CreateSpline(0, SplineShape::Box(-0.5, -0.5, 0.5, 0.5));
  // The fraction runs once round the closed outline from its first vertex. Each side of this
  // square is a quarter, so 0.125 is the middle of the first side and 0.5 the opposite corner.
  // Whole turns drop out: 1.125 and -0.875 both land where 0.125 does.
  const struct {
    double x, u, v;
  } cases[] = {{0, -0.5, -0.5}, {0.125, 0, -0.5}, {0.5, 0.5, 0.5}, {1.125, 0, -0.5}, {-0.875, 0, -0.5}};
  for (const auto& c : cases) {
    double u, v;
    scene.GetSplineOutlinePoint(sp, 0, true, c.x, &u, &v);
    EXPECT_NEAR(u, c.u, 1e-6) << c.x;
    EXPECT_NEAR(v, c.v, 1e-6) << c.x;
  }
}

TEST_F(RotoAccessTest, FullFrameTest) {
  OnlyFullFrame();
  // The unspoiled spline has to pass first, or the refusals below would prove nothing.
  EXPECT_TRUE(scene.IsShotRotoFullFrame(0));
  const struct {
    const char* what;
    void (*spoil)(QilI&, int);
  } cases[] = {
      {"two splines", [](QilI& s, int) { s.CreateSpline(0, SplineShape::Plain()); }},
      {"inverted", [](QilI& s, int sp) { s.SetInt(1, A_SPLINE, sp, SplF::Inverted); }},
      {"second enable word", [](QilI& s, int sp) { s.SetSplineEnabled(sp, 40, false); }},
      {"garbage", [](QilI& s, int sp) { s.SetSplineObject(sp, ObjRef{-1}); }},
      {"smooth vertex", [](QilI& s, int sp) { s.SetSplineVertexCorner(sp, 4, 0); }},
      {"a pixel inside on frame 60",
       [](QilI& s, int sp) {
         const double A = s.GetSplineAspect(sp);
         // Pulls one corner in by 0.1 at frame 60 only, so a test that looked at frame 0 alone
         // would miss it.
         s.SetSplineVertexUV(sp, 3, 60, A - 0.1, 1, true, false);
       }},
  };
  for (const auto& c : cases) {
    // Rebuilt for each case, so that one spoiled condition does not hide whether the next is
    // noticed.
    const int sp = OnlyFullFrame();
    c.spoil(scene, sp);
    EXPECT_FALSE(scene.IsShotRotoFullFrame(0)) << c.what;
  }
}

TEST_F(RotoAccessTest, RescalingStretchesTheOutlineOnly) {
  const int sp = scene.CreateSpline(0, SplineShape::Box(0, -0.5, 1, 0.5));
  const auto before = At(sp, 3, 0);
  // The last argument is the aspect the splines were made for; it is compared with the shot's
  // present one. They are equal here, so nothing may move, not even by rounding.
  scene.RescaleShotSplines(0, 16.0 / 9.0);
  EXPECT_EQ(At(sp, 3, 0), before);
  SetAspect(2 * 16.0 / 9.0);
  // The aspect has doubled, so u is stretched by (32/9) / (16/9) = 2 while v stays. The centre
  // remains at 0.5, the middle of the box from 0 to 1.
  scene.RescaleShotSplines(0, 16.0 / 9.0);
  EXPECT_NEAR(At(sp, 3, 0).first, 2 * before.first, 1e-5);
  EXPECT_NEAR(At(sp, 3, 0).second, before.second, 1e-6);
  EXPECT_NEAR(At(sp, 0, 0).first, 0.5, 1e-6);  // the centre keeps its place
}

TEST_F(RotoAccessTest, UpgradeAddsWhatOldRowsLack) {
  const int sp = scene.GetSafeCount(A_SPLINE);
  scene.NewNodeTab(A_SPLINE, sp);
  const int none = -1;
  scene.NewList(DT_INT, &none, sizeof none, A_SPLINE, sp, SplF::PointFlags);
  // Setting entry 1 makes the flags list two long, which is the length the upgrade must give the
  // missing selection list.
  scene.SetInt(0, A_SPLINE, sp, SplF::PointFlags, 1);
  scene.SetInt(3, A_SPLINE, sp, SplF::Object);
  // Steps 1 to 7 and the five layer fields.
  EXPECT_EQ(scene.UpgradeSplines(), 12);
  EXPECT_EQ(NameOf(sp), "Spline" + std::to_string(sp + 1));
  EXPECT_EQ(scene.GetInt(A_SPLINE, sp, SplF::MaxAlpha), 255);
  EXPECT_EQ(scene.GetCount(A_SPLINE, sp, SplF::SelectedPoints), 2);
  // A second run finds nothing to add, so upgrading a scene again is harmless.
  EXPECT_EQ(scene.UpgradeSplines(), 0);
}

}  // namespace
