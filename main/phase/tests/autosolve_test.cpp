// An Automatic solve end to end through the solve entry: a generated dolly
// at 1920 x 1080 with a fixed, unknown lens, its tracks projected from the
// truth with noise. The solve starts from the automatic estimation, grows
// to every frame and tracker, and is measured against the truth after a
// similarity fit: camera centres, field of view, points, and the
// reprojection error against the noise floor; a rerun gives the same text
// and values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "phase/tests/genshots.h"
#include "solver/tests/testpools.h"

namespace {

void Print(const Shot& shot, const Outcome& o) {
  std::printf("%-12s frames %d/%d  ATE %.4f %% of %.2f  fov err %.3f deg  points %.4f  rms %.4f"
              " floor %.4f (%+.1f %%)\n",
              shot.name, o.solvedFrames, o.solveFrames, 100 * o.ate / o.pathLength, o.pathLength,
              o.fovErrDeg, o.pointErr, o.rmsHpix, o.floor, 100 * (o.rmsHpix / o.floor - 1));
}

std::vector<std::string> WithoutTimes(const std::vector<std::string>& lines) {
  std::vector<std::string> text;
  for (const std::string& l : lines)
    if (l.rfind("Finished solving, ", 0) != 0) text.push_back(l);
  return text;
}

// Shots whose every solve frame is solved with the reprojection RMS within
// 2 % of the noise floor, the same on a rerun.
TEST(AutomaticSolve, GeneratedShotsSolveEveryFrameAtTheNoiseFloor) {
  UsePool pool(0);
  std::vector<Shot> shots(8);
  shots[1].name = "dolly 1px", shots[1].noisePx = 1.0;
  shots[2].name = "known fov", shots[2].lensMode = 0;
  shots[3].name = "gapped", shots[3].gap = 0.03;
  shots[4].name = "decimated", shots[4].decimate = 2, shots[4].frames = 40;
  shots[5].name = "pan", shots[5].pan = true, shots[5].travel = 1.5;
  shots[6].name = "zoom", shots[6].lensMode = 2, shots[6].zoom = 0.4;
  shots[7].name = "low parallax", shots[7].travel = 0.6;
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.name);
    const Outcome a = SolveShot(shot);
    Print(shot, a);
    EXPECT_EQ(a.solvedFrames, a.solveFrames);
    EXPECT_LT(a.ate / a.pathLength, 0.01);
    EXPECT_LT(std::fabs(a.rmsHpix / a.floor - 1), 0.02);
    if (shot.lensMode == 0) {
      EXPECT_LT(a.fovErrDeg, 1e-6);
    }
    const Outcome b = SolveShot(shot);
    EXPECT_EQ(WithoutTimes(a.lines), WithoutTimes(b.lines));
    EXPECT_EQ(a.values, b.values);
  }
}

// Five per cent of the tracks jump 20 pixels on every seventh frame. Every
// frame is still solved and the path holds, but nothing takes the bad
// frames out yet, so the RMS stays far above the floor.
TEST(AutomaticSolve, ErraticTracksStillSolveEveryFrame) {
  UsePool pool(0);
  Shot shot;
  shot.name = "erratic 5%", shot.erratic = 0.05;
  const Outcome a = SolveShot(shot);
  Print(shot, a);
  EXPECT_EQ(a.solvedFrames, a.solveFrames);
  EXPECT_LT(a.ate / a.pathLength, 0.01);
}

// Nearly one marker in a hundred lies a million pixels off to the right:
// no measurement at all. The solve leaves them out, says how many, and
// solves as if they had never been there.
TEST(AutomaticSolve, MarkersFarOutsideTheImageAreLeftOut) {
  UsePool pool(0);
  Shot shot;
  shot.name = "wild 0.9%", shot.wild = 0.009;
  const Outcome a = SolveShot(shot);
  Print(shot, a);
  EXPECT_EQ(a.solvedFrames, a.solveFrames);
  EXPECT_LT(a.ate / a.pathLength, 0.01);
  EXPECT_LT(std::fabs(a.rmsHpix / a.floor - 1), 0.05);
  int said = 0;
  for (const std::string& l : a.lines)
    said += l.rfind("Camera01: left out ", 0) == 0 &&
            l.find(" markers lying further outside the image than its own size") != std::string::npos;
  EXPECT_GT(said, 0);
}

// Five of a hundred tracks follow points that slide two units through a
// 200-frame shot with an unknown 35 mm lens (36 mm back). The automatic
// run's clean-up finds them by the errors the solve wrote back to the
// trackers, deletes them, and the refine ends at the truth.
TEST(AutomaticSolve, TheCleanUpRemovesOutlierTracksByTheirSolvedErrors) {
  UsePool pool(0);
  Shot shot;
  shot.name = "outliers 5%", shot.outlier = 0.05, shot.autoRun = true;
  shot.frames = 200, shot.points = 100;
  shot.fovDeg = 2 * std::atan(18.0 / 35) * 180 / 3.14159265358979323846;
  const Outcome a = SolveShot(shot);
  Print(shot, a);
  std::printf("focal err %.3f %%, trackers left %d, outliers left %d\n", 100 * a.focalErr,
              a.trackersLeft, a.outliersLeft);
  EXPECT_EQ(a.outliersLeft, 0);
  EXPECT_GE(a.trackersLeft, 90);
  EXPECT_EQ(a.solvedFrames, a.solveFrames);
  EXPECT_LT(a.ate / a.pathLength, 0.001);
  EXPECT_LT(a.focalErr, 0.005);
}

}  // namespace

namespace {

// A dolly with a 9-degree pan, 60 frames and 120 automatic trackers, one of
// which follows its feature to frame 16 and from frame 17 on a feature half
// as far again, 11 pixels off there, staying valid. The solve keeps it at
// its weight (the field of view comes out 3 degrees off), so the solver
// output names it with its error and the clean-up that deletes it; Clean up
// trackers as the scene has it set deletes that tracker and no other solved
// one, and the refine names none and gets the field of view back. The same
// shot without the jump names none.
TEST(AutomaticSolve, ATrackerThatJumpsToAFartherFeatureIsNamedWithTheCleanUp) {
  UsePool pool(0);
  for (int jumpAt : {0, 17}) {
    SCOPED_TRACE(jumpAt);
    Shot shot;
    shot.name = jumpAt ? "jump" : "no jump";
    shot.frames = 60, shot.points = 120;
    shot.automatic = shot.cleanupAsSet = true;
    shot.jumpAt = jumpAt;
    const Outcome a = SolveShot(shot);
    Print(shot, a);
    std::printf("first solve: fov err %.3f deg\n", a.firstFovErrDeg);
    ASSERT_EQ(a.result, 1);
    ASSERT_EQ(a.jumper >= 0, jumpAt > 0);
    const std::vector<std::string> later(a.lines.begin() + a.firstLines.size(), a.lines.end());
    int named = 0, advised = 0;
    for (const std::string& l : later) named += l.find("far above the rest") != std::string::npos;
    EXPECT_EQ(named, 0) << "after the clean-up";
    for (const std::string& l : a.firstLines) {
      named += l.find("far above the rest") != std::string::npos;
      advised += l.find("Clean up trackers") != std::string::npos;
    }
    if (!jumpAt) {
      EXPECT_EQ(named, 0);
      EXPECT_EQ(advised, 0);
      continue;
    }
    char said[200];
    std::snprintf(said, sizeof said, "): Tracker%d at %.2lf hpix.", a.jumper + 1, a.firstErrHpix[a.jumper]);
    int exact = 0;
    for (const std::string& l : a.firstLines)
      exact += l.rfind("Camera01: 1 tracker far above the rest (median ", 0) == 0 &&
               l.size() > std::strlen(said) && l.compare(l.size() - std::strlen(said), std::string::npos, said) == 0;
    EXPECT_EQ(exact, 1) << said;
    EXPECT_EQ(named, 1);
    int cleanup = 0;
    for (const std::string& l : a.firstLines)
      cleanup += l == "Camera01: Track > Clean up trackers deletes it as high-error; then solve again.";
    EXPECT_EQ(cleanup, 1);
    // Trackers never in view are unsolved, which the clean-up deletes too.
    std::vector<int> expected;
    for (int i = 0; i < shot.points; ++i)
      if (i != a.jumper && a.firstErrHpix[i] >= 0) expected.push_back(i);
    EXPECT_EQ(a.pointsLeft, expected);
    EXPECT_EQ(a.solvedFrames, a.solveFrames);
    EXPECT_LT(a.fovErrDeg, 0.05);
  }
}

// 360-VR shots: directions on every side, no lens. Every frame is solved,
// the path recovered within the noise, the RMS (an angle in pixels of the
// image width) at the noise floor, and the progress lines take their
// 360-VR form.
TEST(AutomaticSolve, Generated360VrShotsSolveEveryFrame) {
  UsePool pool(0);
  std::vector<Shot> shots(2);
  shots[0].name = "360 dolly", shots[0].vr = true;
  shots[1].name = "360 1px", shots[1].vr = true, shots[1].noisePx = 1.0;
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.name);
    const Outcome a = SolveShot(shot);
    Print(shot, a);
    EXPECT_EQ(a.solvedFrames, a.solveFrames);
    EXPECT_LT(a.ate / a.pathLength, 0.01);
    EXPECT_LT(std::fabs(a.rmsHpix / a.floor - 1), 0.02);
    int vrLines = 0, fovLines = 0;
    for (const std::string& l : a.lines) {
      vrLines += l.find(" hpix (360VR)") != std::string::npos;
      fovLines += l.find(" hpix (FOV ") != std::string::npos;
    }
    EXPECT_LT(a.turnErrDeg, shot.noisePx * 360 / 1920);  // one observation's noise angle
    EXPECT_GT(vrLines, 0);
    EXPECT_EQ(fovLines, 0);
    const Outcome b = SolveShot(shot);
    EXPECT_EQ(WithoutTimes(a.lines), WithoutTimes(b.lines));
    EXPECT_EQ(a.values, b.values);
  }
}

// A 360-VR camera turning on the spot, solved in Tripod mode: every frame
// solved, each frame's turn recovered within the noise angle of one
// observation, the RMS at the noise
// floor of three parameters a frame and two a point.
TEST(AutomaticSolve, Generated360VrTripodShotSolvesEveryFrame) {
  UsePool pool(0);
  Shot shot;
  shot.name = "360 tripod", shot.vr = true, shot.tripod = true, shot.pan = true;
  const Outcome a = SolveShot(shot);
  std::printf("%-12s frames %d/%d  turn err %.4f deg  rms %.4f floor %.4f\n", shot.name,
              a.solvedFrames, a.solveFrames, a.turnErrDeg, a.rmsHpix, a.floor);
  EXPECT_EQ(a.solvedFrames, a.solveFrames);
  EXPECT_LT(a.turnErrDeg, shot.noisePx * 360 / 1920);
  EXPECT_LT(std::fabs(a.rmsHpix / a.floor - 1), 0.02);
}

}  // namespace
