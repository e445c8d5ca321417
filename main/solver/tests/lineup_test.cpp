// Align Scene on checklines projected from a known camera.
#include "solver/lineup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/dlghook.h"
#include "scene/types/fields.h"
#include "solver/tests/crankscene.h"
#include "solver/tests/testpools.h"

namespace {

constexpr double kDeg = M_PI / 180;
constexpr int kFrame = 3;

struct Asked {
  std::vector<std::string> texts;
  int answer = IDNO;  // to the questions
};
// The hook is a plain function with no context argument, so it finds the running test's record
// here; it is set only between SetUp and TearDown.
Asked* gAsked = nullptr;
// Records the text before answering, and gives the same answer to every dialog, so refusal
// messages end up in texts as well as questions.
int Answer(int, const char*, const char* text) {
  if (!gAsked) return kNoAnswer;
  gAsked->texts.push_back(text ? text : "");
  return gAsked->answer;
}

struct Seg {
  double a[3], b[3];
  int flags;
};

class LineupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.SetShotRange(0, 9);
    saved = SetDialogAnswerHook(Answer);
    gAsked = &asked;
    // The true camera: at c, looking at a point near the origin, rolled a
    // little.
    const double c[3] = {6, -8, 4}, at[3] = {0.5, 0.3, 0};
    double fwd[3] = {at[0] - c[0], at[1] - c[1], at[2] - c[2]};
    Norm(fwd);
    // This is fwd × (0, 0, 1), which has zero length if the camera looks straight up or down; Norm
    // would then divide by zero, so keep c and at apart in x or y.
    double right[3] = {fwd[1], -fwd[0], 0};
    Norm(right);
    double up[3] = {right[1] * fwd[2] - right[2] * fwd[1], right[2] * fwd[0] - right[0] * fwd[2],
                    right[0] * fwd[1] - right[1] * fwd[0]};
    const double r = 0.1, cr = std::cos(r), sr = std::sin(r);
    for (int k = 0; k < 3; ++k) {
      // Rows 0 to 2 of m are the camera's right, up and backward axes in world space, and m[9..11]
      // is its position. Rolling turns right and up within their own plane, so the rows stay
      // orthonormal.
      truth.m[k] = cr * right[k] + sr * up[k];
      truth.m[3 + k] = -sr * right[k] + cr * up[k];
      truth.m[6 + k] = -fwd[k];
      truth.m[9 + k] = c[k];
    }
    s.scene.SetInt(kFrame, A_OBJ, s.cam.row, ObjF::CheckFrame);
    s.scene.SetDouble(20, A_OBJ, s.cam.row, ObjF::WorldSize);
    s.scene.ClearObjSolvedFOV(s.cam);  // no solved track: the seed's is read
    for (int f = 0; f <= 9; ++f) s.scene.SetObjSeedFOV(s.cam, f, 1, fov);
  }
  void TearDown() override {
    SetDialogAnswerHook(saved);
    // asked dies with the fixture, so the global must not outlive it.
    gAsked = nullptr;
  }
  static void Norm(double* v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) v[k] /= l;
  }
  // The image of world point p through the true camera.
  Point Image(const double* p) {
    Transform inv;
    XformInvert(&inv, &truth);
    const double* m = inv.m;
    // Points are row vectors multiplied from the left, with the translation in m[9..11].
    const double x = p[0] * m[0] + p[1] * m[3] + p[2] * m[6] + m[9];
    const double y = p[0] * m[1] + p[1] * m[4] + p[2] * m[7] + m[10];
    const double z = p[0] * m[2] + p[1] * m[5] + p[2] * m[8] + m[11];
    const double f = 1 / std::tan(fov / 2), aspect = s.scene.GetDouble(A_SHOT, 0, ShotF::ImageAspect);
    // The camera looks along its negative z, hence the division by -z. Horizontally, a point 25°
    // off axis with the 50° field of view lands at x = 1; y is scaled by the aspect and negated,
    // so it grows downwards.
    return Point{f * x / -z, -f * aspect * y / -z};
  }
  // Segment i fills point slots 2i and 2i + 1 and flag word i. Slots past the last segment keep
  // their old content, so a later call in the same test needs at least as many segments.
  void Lines(const std::vector<Seg>& segs) {
    for (int i = 0; i < static_cast<int>(segs.size()); ++i) {
      const Point a = Image(segs[i].a), b = Image(segs[i].b);
      s.scene.Set(DT_POINT, &a, sizeof a, A_OBJ, s.cam.row, ObjF::CheckPoints, 2 * i);
      s.scene.Set(DT_POINT, &b, sizeof b, A_OBJ, s.cam.row, ObjF::CheckPoints, 2 * i + 1);
      s.scene.SetInt(segs[i].flags, A_OBJ, s.cam.row, ObjF::CheckWords, i);
    }
  }
  // The usual set: on X, on Y, two parallel to Z, one parallel to X.
  std::vector<Seg> Usual(int xFlags = 0x101) {
    // The low digit of the flags names the axis (1 X, 2 Y, 3 Z); 0x100 adds that the line lies on
    // that axis instead of merely being parallel to it.
    return {{{0.2, 0, 0}, {1.5, 0, 0}, xFlags},
            {{0, 0.3, 0}, {0, 1.8, 0}, 0x102},
            {{1, 1, 0}, {1, 1, 1.5}, 3},
            {{-1, 1.5, 0}, {-1, 1.5, 1.2}, 3},
            {{0, 2, 0.5}, {1.5, 2, 0.5}, 1}};
  }
  // A run over a coarse grid (the finer ones are the panel's).
  int Align(Lineup& lu, int askEach = 0, bool panelGrid = false) {
    lu.scene = &s.scene;
    lu.object = s.cam.row;
    lu.checkFrame = kFrame;
    if (!panelGrid) lu.elevationStep = 40, lu.headingStep = 45, lu.rollStep = 60;
    LineupCollect(lu);
    // Cleared after collecting, so that texts holds only what AlignScene itself shows.
    asked.texts.clear();
    return AlignScene(lu, reinterpret_cast<HWND>(static_cast<intptr_t>(1)), askEach);
  }
  Transform PoseNow() {
    OldTransformKey k{};
    s.scene.GetObjPose(s.cam, kFrame, &k, kPathSolvedElseSeed);
    return k.xform;
  }

  CrankScene s;
  Asked asked;
  DialogAnswerHook saved = nullptr;
  Transform truth;
  double fov = 50 * kDeg;
  UsePool pool{8};
};

TEST_F(LineupTest, RefusesWithoutOrientedLinesOrAnOrigin) {
  const struct {
    std::vector<int> flags;
    const char* text;
  } kCases[] = {{{0, 0}, "No alignment checklines are defined, stopping"},
                {{0x101, 1}, "Lines do not specify an origin, stopping"},
                {{1, 2, 3}, "Lines do not specify an origin, stopping"}};  // each overwrites the one before
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    std::vector<Seg> segs;
    // The geometry is the same for every line, so only the flags decide the outcome. In the second
    // case both lines are along X; in the third all three axes occur but no line is on its axis.
    for (int f : c.flags) segs.push_back({{0, 0, 0}, {1, 0.5, 0.2}, f});
    Lines(segs);
    const Transform before = PoseNow();
    Lineup lu;
    EXPECT_EQ(Align(lu), 0);
    ASSERT_EQ(asked.texts.size(), 1u);
    EXPECT_EQ(asked.texts[0], c.text);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(PoseNow().m[i], before.m[i]);
  }
}

TEST_F(LineupTest, TheStartGridsHoldTheirPossibilities) {
  // With 360/15 = 24 headings and 360/20 = 18 rolls, 4752 leaves 11 elevations; with 45 headings
  // and 36 rolls, 34020 leaves 21.
  const int kCases[][4] = {{16, 15, 20, 4752}, {8, 8, 10, 34020}};
  for (const auto& c : kCases) {
    Lineup lu;
    lu.elevationStep = c[0], lu.headingStep = c[1], lu.rollStep = c[2];
    LineupAddPossibilities(lu);
    EXPECT_EQ(lu.possibilities.Count(), c[3]);
  }
}

TEST_F(LineupTest, SurvivorsAreSortedInHpixAndTheCutIsExclusive) {
  Lineup lu;
  // Times 1000, 0.024 becomes exactly 24 and is dropped while 23.9999 stays. The negative errors
  // are dropped too, although they would sort first.
  for (double e : {0.02, -1.0, 0.024, 0.001, 0.0239999, -1.0}) {
    auto* p = new LineupPossibility;
    p->error = e;
    lu.possibilities.Add(p);
  }
  LineupKeepSurvivors(lu, 1000);
  ASSERT_EQ(lu.possibilities.Count(), 3);
  EXPECT_DOUBLE_EQ(lu.possibilities[0]->error, 1);
  EXPECT_DOUBLE_EQ(lu.possibilities[1]->error, 20);
  EXPECT_NEAR(lu.possibilities[2]->error, 23.9999, 1e-9);
}

// Exact lines give back the exact placement; a wrong field of view of a few
// degrees already moves the rotation by 3e-3.
constexpr double kRotTol = 1e-6;

// The rotation part of two poses, row by row.
void ExpectSameRotation(const Transform& a, const Transform& b, double tol) {
  // Only the nine rotation elements: the position depends on the scene's scale, which each test
  // checks in its own way.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << i;
}

TEST_F(LineupTest, LinesFromAKnownCameraGiveBackItsPoseAtHalfTheWorldSize) {
  s.scene.SetInt(0, A_OBJ, s.cam.row, ObjF::LensMode);  // a known field of view
  Lines(Usual());
  Lineup lu;
  ASSERT_EQ(Align(lu), 1);
  EXPECT_EQ(lu.solveFov, 0);
  const Transform got = PoseNow();
  ExpectSameRotation(got, truth, kRotTol);
  const double dist = std::hypot(truth.m[9], truth.m[10], truth.m[11]);
  // Without a length line the images fix only the direction of the camera from the origin. Its
  // true distance is √116 ≈ 10.77, so x = 6 is expected at about 5.57, on a sphere of radius 20 /
  // 2.
  for (int k = 9; k < 12; ++k) EXPECT_NEAR(got.m[k], truth.m[k] / dist * 10, 10 * kRotTol);
  EXPECT_NEAR(std::hypot(got.m[9], got.m[10], got.m[11]), 10, 1e-9) << "half the world size";
}

TEST_F(LineupTest, TheFieldOfViewIsSolvedWhenNothingFixesIt) {
  s.scene.SetInt(1, A_OBJ, s.cam.row, ObjF::LensMode);
  Lines(Usual());
  for (int f = 0; f <= 9; ++f) s.scene.SetObjSeedFOV(s.cam, f, 1, 40 * kDeg);  // a wrong guess
  Lineup lu;
  // Keeps the Lineup's own grid steps instead of the coarse ones.
  ASSERT_EQ(Align(lu, 0, true), 1);
  EXPECT_EQ(lu.solveFov, 1);
  EXPECT_NEAR(lu.chosenFov, fov, kRotTol);
  double stored = 0;
  // Read at frame 0 although the lines are on frame 3, so the solved value has to reach the seed
  // track beyond the checkline frame.
  s.scene.GetObjSeedFOV(s.cam, 0, &stored);
  EXPECT_DOUBLE_EQ(stored, lu.chosenFov);
  ExpectSameRotation(PoseNow(), truth, kRotTol);
}

TEST_F(LineupTest, TheLengthLineMeasuresTheCheckLength) {
  s.scene.SetInt(0, A_OBJ, s.cam.row, ObjF::LensMode);
  Lines(Usual(0x301));  // the X line is 1.3 long
  s.scene.SetDouble(5.2, A_OBJ, s.cam.row, ObjF::CheckLength);
  Lineup lu;
  ASSERT_EQ(Align(lu), 1);
  const Transform got = PoseNow();
  // The scale is 5.2 / 1.3 = 4, which puts the camera at (24, -32, 16); the world size no longer
  // matters. The tolerance grows with the coordinates.
  for (int k = 9; k < 12; ++k) EXPECT_NEAR(got.m[k], truth.m[k] * 4, 40 * kRotTol);
}

TEST_F(LineupTest, RefusingEverySolutionLeavesTheSceneAsItWas) {
  s.scene.SetInt(0, A_OBJ, s.cam.row, ObjF::LensMode);
  Lines(Usual());
  const Transform before = PoseNow();
  Lineup lu;
  asked.answer = IDNO;
  s.scene.mondoDepth--;  // record the run's changes, so they can be undone
  EXPECT_EQ(Align(lu, 1), 0);
  // Restored before the ASSERT below, which would leave the test early on a failure.
  s.scene.mondoDepth++;
  ASSERT_GE(lu.possibilityCount, 3);
  // One question for each solution, counting down to "0 more"; at least three are required so that
  // refusing really moves on from one to the next.
  EXPECT_EQ(static_cast<int>(asked.texts.size()), lu.possibilityCount);
  EXPECT_EQ(asked.texts.back().rfind("Is this the desired solution? (", 0), 0u);
  EXPECT_NE(asked.texts.back().find(", 0 more)"), std::string::npos);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(PoseNow().m[i], before.m[i]);
}

TEST_F(LineupTest, TheLinesFrameGivesTheFieldOfViewWhateverFrameIsCurrent) {
  s.scene.SetInt(0, A_OBJ, s.cam.row, ObjF::LensMode);
  Lines(Usual());
  // Only the checkline frame has the field of view the lines were drawn
  // with; the current frame has another.
  for (int f = 0; f <= 9; ++f)
    if (f != kFrame) s.scene.SetObjSeedFOV(s.cam, f, 1, 30 * kDeg);
  s.scene.currentFrame = 7;
  Lineup lu;
  ASSERT_EQ(Align(lu), 1);
  // Had the current frame 7 been read, this would be 30° and the rotation would miss the truth.
  EXPECT_DOUBLE_EQ(lu.fov, fov);
  ExpectSameRotation(PoseNow(), truth, kRotTol);
}

TEST_F(LineupTest, AnOriginFromTheFirstLineOfAnotherAxisIsKeptOnlyWhenTheUserSaysYes) {
  s.scene.SetInt(0, A_OBJ, s.cam.row, ObjF::LensMode);
  // The Y line lies on the Y axis but says only "Parallel to Y Axis".
  std::vector<Seg> segs = Usual();
  segs[1].flags = 2;
  const struct {
    int answer, stored;
  } kCases[] = {{IDNO, 2}, {IDYES, 0x102}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.answer);
    // Written anew on each pass, because a Yes stores 0x102 in the scene and the question would
    // not come up again.
    Lines(segs);
    asked.answer = c.answer;
    Lineup lu;
    ASSERT_EQ(Align(lu), 1);
    ASSERT_FALSE(asked.texts.empty());
    EXPECT_EQ(asked.texts[0], "Temporarily changed some lines to be on-axis.\rMake these changes permanent?");
    EXPECT_EQ(s.scene.GetInt(A_OBJ, s.cam.row, ObjF::CheckWords, 1), c.stored);
    // The answer decides only what is stored; the temporary change serves the solve either way.
    ExpectSameRotation(PoseNow(), truth, kRotTol);
  }
  asked.answer = IDCANCEL;
  Lines(segs);
  // This is the pose the Yes run left, which cancelling must not touch.
  const Transform before = PoseNow();
  Lineup lu;
  EXPECT_EQ(Align(lu), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(PoseNow().m[i], before.m[i]);
}

TEST_F(LineupTest, ALengthLineWhoseEndsMeetTheAxisAtOnePointKeepsTheSize) {
  s.scene.SetInt(0, A_OBJ, s.cam.row, ObjF::LensMode);
  std::vector<Seg> segs = Usual(0x301);
  for (int k = 0; k < 3; ++k) segs[0].b[k] = segs[0].a[k];  // no length to measure
  Lines(segs);
  s.scene.SetDouble(5.2, A_OBJ, s.cam.row, ObjF::CheckLength);
  Lineup lu;
  ASSERT_EQ(Align(lu), 1);
  const Transform got = PoseNow();
  // With a length line present but nothing to measure, the camera ends up at distance 1, neither
  // the 10 of half the world size nor anything derived from 5.2.
  EXPECT_NEAR(std::hypot(got.m[9], got.m[10], got.m[11]), 1, 1e-9);
}

}  // namespace
