// A tracker's script object: the objects it leads to, its positions and its
// 2-D state at the frame.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/types/datatypes.h"
#include "script/tests/scenescript.h"

namespace {

// Tracker "t" (Trk[1]) of object row 1, hosted by the new scene's camera,
// tracked at frame 0 only and not solved, with a stored position.
class TrkThingTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    scene.NewObject(1);
    tracker = scene.CreateTracker(1);
    scene.SetString("t", A_TRACKER, tracker, TrkF::Name);
    scene.SetEnable(tracker, 0, true);
    scene.SetPos2D(tracker, 0, 4, 0.25, -0.5, true, 1);
    const Vector stored{1, 2, 3};
    scene.Set(DT_VECTOR, &stored, sizeof stored, A_TRACKER, tracker, TrkF::SolvedPos);
  }
  void Expect(const std::string& script, const std::string& value) {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), "") << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
  double Number(const char* script) {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), "") << script;
    TmsRef* r = run->interp.GetGlobal("r")->Evaluate();
    return r ? r->ToDouble() : NAN;
  }
  int tracker = -1;
};

TEST_F(TrkThingTest, ReadsAtTheFrame) {
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"r = ((Trk[1].obj == Obj[2]) (Trk[1].illumCam == Obj[1]) (Trk[1].shot == Obj[1].shot))",
       "111"},
      {"frame = 0 r = (Trk[1].valid Trk[1].uv Trk[1].u Trk[1].v)", "1{0.25,-0.5}0.25-0.5"},
      // Past the track's end and before the shot: untracked.
      {"frame = 7 r = (Trk[1].valid Trk[1].uv)", "0{0,0}"},
      {"frame = -1 r = (Trk[1].valid Trk[1].outcome Trk[1].uv)", "00{0,0}"},
      // Unsolved: the world names give the stored position, in the
      // script's axes like it.
      {"frame = 3 axisMode = 1 r = (Trk[1].wvec Trk[1].ovec Trk[1].wy Trk[1].oz)",
       "{1,3,-2}{1,3,-2}3-2"},
      {"frame = -1 r = (Trk[1].wvec Trk[1].ovec)", "{0,0,0}{1,2,3}"},
      {"r = Trk[1].target", "none"},
      // Unsolved: nothing to project.
      {"frame = 0 r = (Trk[1].valid3d Trk[1].pu Trk[1].pv Trk[1].puv Trk[1].inFront Trk[1].fom)",
       "000{0,0}01"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
}

// Solved, the tracker has a world position at every frame but a negative one.
TEST_F(TrkThingTest, ASolvedTrackerHasAWorldPosition) {
  scene.SetSolvedPos3D(tracker, Vector{4, 5, 6}, 1);
  Expect("frame = 2 r = (Trk[1].valid3d Trk[1].ovec)", "1{4,5,6}");
  Expect("frame = -1 r = (Trk[1].valid3d Trk[1].wvec Trk[1].puv)", "0{0,0,0}{0,0}");
}

// The y and z lock bits change places unless the scene's axes are Z up.
TEST_F(TrkThingTest, AxisLocksAsTheSceneAxesShowThem) {
  const struct {
    int mode, locks, shown;
  } cases[] = {{0, 2, 2}, {0, 13, 13}, {1, 2, 4}, {1, 4, 2}, {2, 9, 9}, {1, 17, 1}};
  for (const auto& c : cases) {
    scene.SetInt(c.mode, A_SCENE, ScnF::AxisMode);
    scene.SetInt(c.locks, A_TRACKER, tracker, TrkF::AxisLocks);
    auto run = Run("r = Trk[1].axisAdjLock");
    EXPECT_EQ(Text(*run, "r"), std::to_string(c.shown)) << c.mode << " " << c.locks;
  }
}

// A host cycle of a damaged file leaves the tracker without a camera.
TEST_F(TrkThingTest, AHostCycleGivesNoCamera) {
  scene.NewObject(1);
  scene.SetInt(2, A_OBJ, 1, ObjF::Host);
  scene.SetInt(1, A_OBJ, 2, ObjF::Host);
  Expect("r = Trk[1].illumCam", "none");
  // Nothing to project with: the projections read 0, the ray nothing.
  scene.SetSolvedPos3D(tracker, Vector{4, 5, 6}, 1);
  Expect("frame = 0 r = (Trk[1].valid Trk[1].inFront Trk[1].puv Trk[1].seeduv Trk[1].frameError)", "10{0,0}{0,0}0");
  Expect("frame = 0 r = Trk[1].pointingDirection", "none");
}

// Pixel coordinates put integers at pixel centres: (0, 0) is the centre
// of the top-left pixel, the image's centre lies between pixels. The size
// is the shot row's; without one the images' default 1920 x 1080.
TEST_F(TrkThingTest, CoordinatesInPixelsOfTheShotsImage) {
  const struct {
    int width, height;
    double u, v;
    const char* xy;
  } cases[] = {
      {1920, 1080, 0, 0, "{959.5,539.5}"},
      {1920, 1080, -1, -1, "{-0.5,-0.5}"},
      {640, 480, 1, 1, "{639.5,479.5}"},
      {640, 480, 0.5, -0.5, "{479.5,119.5}"},
      {0, 0, 0, 0, "{959.5,539.5}"},
  };
  for (const auto& c : cases) {
    scene.SetInt(c.width, A_SHOT, 0, ShotF::SavedWidth);
    scene.SetInt(c.height, A_SHOT, 0, ShotF::SavedHeight);
    scene.SetPos2D(tracker, 2, 4, c.u, c.v, true, 1);
    Expect("frame = 2 r = Trk[1].coordinates", c.xy);
  }
  // Untracked: the point of (0, 0).
  scene.SetInt(640, A_SHOT, 0, ShotF::SavedWidth);
  scene.SetInt(480, A_SHOT, 0, ShotF::SavedHeight);
  Expect("frame = 30 r = Trk[1].coordinates", "{319.5,239.5}");
}

// The valid frames inside the shot's range; a range from a damaged file
// reaching far past the track stops at the track's end.
TEST_F(TrkThingTest, LifetimeCountsValidFramesOfTheShot) {
  for (int f : {1, 2, 5, 9}) scene.SetPos2D(tracker, f, 4, 0, 0, true, 1);
  scene.SetPos2D(tracker, 3, 0, 0, 0, true, 1);  // visited, not valid
  const struct {
    int start, stop, lifetime;
  } cases[] = {{0, 9, 5}, {2, 8, 2}, {6, 8, 0}, {-5, 2000000000, 5}, {9, 1, 0}};
  for (const auto& c : cases) {
    scene.SetInt(c.start, A_SHOT, 0, ShotF::Start);
    scene.SetInt(c.stop, A_SHOT, 0, ShotF::Stop);
    EXPECT_EQ(Number("r = Trk[1].lifetime"), c.lifetime) << c.start << " " << c.stop;
  }
}

// The settings the state names read, from their fields.
TEST_F(TrkThingTest, StateFromTheRow) {
  scene.SetInt(-1, A_TRACKER, tracker, TrkF::BlipSource);
  scene.SetInt(1, A_TRACKER, tracker, TrkF::FarRequest);
  scene.SetInt(0, A_TRACKER, tracker, TrkF::IsFar);
  scene.SetInt(16 | 5, A_TRACKER, tracker, TrkF::AxisLocks);
  scene.SetInt(0x123456, A_TRACKER, tracker, TrkF::Color);
  scene.SetInt(0x654321, A_TRACKER, tracker, TrkF::AltColor);
  scene.SetDouble(0.01, A_TRACKER, tracker, TrkF::Error);
  scene.SetInt(640, A_SHOT, 0, ShotF::SavedWidth);
  scene.SetInt(480, A_SHOT, 0, ShotF::SavedHeight);
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      // Unsolved: the far request; solved: what the solve found.
      {"r = (Trk[1].isGolden Trk[1].isFar Trk[1].axisLock Trk[1].pegged)", "1151"},
      {"r = (Trk[1].color Trk[1].isSel Trk[1].isSelected Trk[1].errorHpix)", "1193046003.2"},
      {"frame = 0 r = (Trk[1].isEnabled Trk[1].offsetPresent Trk[1].offsetActive "
       "Trk[1].offsetActiveIsKeyed Trk[1].handAnimated)",
       "10000"},
      {"frame = -1 r = (Trk[1].isEnabled Trk[1].offsetActiveIsKeyed)", "00"},
      {"r = (Trk[1].isPlanar Trk[1].isPlanar3D Trk[1].isDoneFancily Trk[1].willDelete)", "0000"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
  scene.SetInt(5, A_TRACKER, tracker, TrkF::BlipSource);
  scene.SetInt(1, A_TRACKER, tracker, TrkF::SolveState);
  scene.useAlternateColors = 1;
  Expect("r = (Trk[1].isGolden Trk[1].isFar Trk[1].color)", "006636321");
}

// The per-frame solved positions: the record at the frame in the script's
// axes, its validity word and the count; past the end and at a negative
// frame the empty record.
TEST_F(TrkThingTest, PerFrameSolvedPositions) {
  const IndividKey keys[2] = {{1, 1, 2, 3}, {2, -4, 5, 0.5f}};
  for (int f = 0; f < 2; ++f) scene.Set(DT_INDIVIDKEY, &keys[f], sizeof keys[f], A_TRACKER, tracker, TrkF::PerFramePos, f);
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"frame = 1 axisMode = 1 r = (Trk[1].mvec Trk[1].mvalid Trk[1].mlength)", "{-4,0.5,-5}22"},
      {"frame = 0 axisMode = 0 r = (Trk[1].mvec Trk[1].mvalid)", "{1,2,3}1"},
      {"frame = 5 r = (Trk[1].mvec Trk[1].mvalid)", "{0,0,0}0"},
      {"frame = -1 r = (Trk[1].mvec Trk[1].mvalid)", "{0,0,0}0"},
      // Only the whole name.
      {"r = Trk[1].mx", "none"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
}

// A hand key exactly at the frame; elsewhere none and (0, 0).
TEST_F(TrkThingTest, KeysAtTheFrame) {
  scene.SetKey(tracker, 0, 0.5, -0.25, true);
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"frame = 0 r = (Trk[1].isKeyed Trk[1].key)", "1{0.5,-0.25}"},
      {"frame = 1 r = (Trk[1].isKeyed Trk[1].key)", "0{0,0}"},
      // Past the track: nothing tracked, but the frame is enabled (bit 2).
      {"frame = 40 r = (Trk[1].isKeyed Trk[1].key Trk[1].fom Trk[1].outcome)", "0{0,0}02"},
      {"frame = -1 r = (Trk[1].isKeyed Trk[1].key)", "0{0,0}"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
}

// Without illumination keys the drawing colour (red the low byte) as
// fractions; with them the keyed values, packed 8 bits a channel.
TEST_F(TrkThingTest, IlluminationOrTheColour) {
  scene.SetInt(0x00ff3300, A_TRACKER, tracker, TrkF::Color);
  Expect("r = (Trk[1].isIlluminated Trk[1].illumination)", "0{0,0.2,1}");
  const double rgb[3] = {1, 0.5, 0.25};
  scene.SetIlluminationKey(tracker, 0, rgb);
  Expect("frame = 0 r = (Trk[1].isIlluminated Trk[1].illumination Trk[1].illumColor)",
         "1{1,0.5,0.25}" + std::to_string(255 + 256 * 128 + 65536 * 64));
}

// The camera ray through the tracked position in the camera's axes, for a
// 90 degree camera on a square image; none at an untracked frame.
TEST_F(TrkThingTest, PointingDirectionThroughTheTrackedPosition) {
  scene.SetObjSeedFOV(ObjRef{0}, 0, 2, M_PI / 2);
  scene.InterpolateObjFOV(ObjRef{0}, 1, 0);
  scene.SetDouble(1, A_SHOT, 0, ShotF::ImageAspect);
  const double h = std::sqrt(0.5);
  const struct {
    double u, v;
    double d[3];
  } cases[] = {{0, 0, {0, 0, -1}}, {1, 0, {h, 0, -h}}, {0, 1, {0, -h, -h}}};
  for (const auto& c : cases) {
    scene.SetPos2D(tracker, 0, 4, c.u, c.v, true, 1);
    for (int i = 0; i < 3; ++i) {
      const std::string script = "frame = 0 d = Trk[1].pointingDirection r = d." + std::string(1, "xyz"[i]);
      EXPECT_NEAR(Number(script.c_str()), c.d[i], 1e-12) << c.u << " " << c.v << " " << i;
    }
  }
  Expect("frame = 3 r = Trk[1].pointingDirection", "none");
}

// The records of the attribute table answer after the computed names.
TEST_F(TrkThingTest, TableRecordsAfterTheComputedNames) {
  scene.SetInt(3, A_TRACKER, tracker, TrkF::Kind);
  Expect("r = (Trk[1].nm Trk[1].kind Trk[1].isSolved)", "t30");
  Expect("r = Trk[1].noSuchName", "none");
  // Stored Z up: "lockPos" as stored, "lockCoord" in the script's axes;
  // radians shown in degrees; the corner records at the frame.
  const Vector lock{1, 2, 3};
  scene.Set(DT_VECTOR, &lock, sizeof lock, A_TRACKER, tracker, TrkF::LockPos);
  scene.SetDouble(M_PI / 4, A_TRACKER, tracker, TrkF::PlanarRotTolerance);
  const Vector corners[4] = {{-0.5, -0.25, 1}, {0.5, -0.5, 1}, {-0.5, 0.5, 1}, {0.5, 0.5, 2}};
  scene.PutPlanarCorners(tracker, 0, corners);
  Expect("axisMode = 1 frame = 0 r = (Trk[1].lockPos Trk[1].lockCoord Trk[1].rotationTolerance Trk[1].TLcorner "
         "Trk[1].BRcorner)",
         "{1,2,3}{1,3,-2}45{-0.5,-0.25,1}{0.5,0.5,2}");
}

// A 3-D planar tracker tracked at frame 0 with a square seen face on:
// its fitted pose is valid, centred and unturned. Other trackers, and
// frames without a pose, leave the planar names to the names after them.
TEST_F(TrkThingTest, PlanarNamesOfAThreeDimensionalPlanarTracker) {
  scene.SetDouble(1, A_SHOT, 0, ShotF::ImageAspect);
  Expect("frame = 0 r = (Trk[1].isPlanar Trk[1].plnRefFrame)", "0-1");
  Expect("frame = 0 r = Trk[1].pln3dvalid", "none");
  scene.SetInt(4, A_TRACKER, tracker, TrkF::Kind);
  scene.SetInt(1, A_TRACKER, tracker, TrkF::PlanarMotion);
  const Vector corners[4] = {{-0.5, -0.5, 1}, {0.5, -0.5, 1}, {-0.5, 0.5, 1}, {0.5, 0.5, 1}};
  scene.PutPlanarCorners(tracker, 0, corners);
  Expect("frame = 0 r = (Trk[1].isPlanar Trk[1].isPlanar3D Trk[1].pln3dvalid Trk[1].plncenter Trk[1].plnaspect)",
         "111{0,0}1");
  for (const char* angle : {"plnpitch", "plnyaw", "plnroll"})
    EXPECT_NEAR(Number(("frame = 0 r = Trk[1]." + std::string(angle)).c_str()), 0, 1e-9) << angle;
  // Untracked at frame 3; no 3-D pose anywhere (nothing solved).
  for (const char* name : {"pln3dvalid", "plnwidth", "wplnwidth", "crplntrans"})
    Expect(std::string("frame = 3 r = Trk[1].") + name, "none");
}

// The frame is `frame` to the nearest integer, halves to the even one.
TEST_F(TrkThingTest, TheFrameRoundsHalvesToEven) {
  scene.SetPos2D(tracker, 2, 4, 0.75, 0, true, 1);
  const struct {
    const char* frame;
    const char* u;
  } cases[] = {{"0.4", "0.25"}, {"0.5", "0.25"}, {"1.5", "0.75"}, {"2.5", "0.75"}, {"1.4", "0"}};
  for (const auto& c : cases) Expect(std::string("frame = ") + c.frame + " r = Trk[1].u", c.u);
}

// An owner link past the objects table (a damaged file's): the names that
// need the owner, its shot or its camera give nothing or 0, and none reads
// outside the tables.
TEST_F(TrkThingTest, AnOwnerPastTheTableGivesNothingOfIt) {
  scene.SetInt(99, A_TRACKER, tracker, TrkF::Owner);
  scene.SetSolvedPos3D(tracker, Vector{4, 5, 6}, 1);
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"frame = 0 r = (Trk[1].lifetime Trk[1].errorHpix Trk[1].coordinates)", "00{1199.5,269.5}"},
      {"frame = 0 r = (Trk[1].puv Trk[1].seeduv Trk[1].frameError Trk[1].inFront)", "{0,0}{0,0}00"},
      // The stored position stands for the world one it cannot place.
      {"frame = 0 axisMode = 0 r = (Trk[1].valid3d Trk[1].wvec Trk[1].ovec)", "0{4,5,6}{4,5,6}"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
  for (const char* name : {"obj", "shot", "illumCam", "opposite", "pointingDirection", "size", "aspect",
                           "wplntrans"})
    Expect(std::string("frame = 0 r = Trk[1].") + name, "none");
}

}  // namespace
