// A new shot's preprocessor settings and colour curves: the resets, the
// channels that re-create their default and those that stay empty, the
// pre-lens type change with its parameter move, and the curves' defaults,
// keys and spline samples.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shotaxs.h"
#include "scene/lens/advlens.h"

namespace {

// Fixture that gives each test its own new scene. The tests work on shot 0, and those that need a
// camera write to object 0, so they rely on NewScene having made both.
class ShotPrepTest : public ::testing::Test {
 protected:
  ShotPrepTest() : scene(1) {}
  void SetUp() override {
    NewScene(&scene);
    // Stays raised for the whole test, so the setters can be called without Begin and Accept
    // around them. TearDown has to take back exactly this one step.
    scene.mondoDepth++;  // the tests write outside a hold
  }
  void TearDown() override { scene.mondoDepth--; }
  int Keys(int field) { return scene.GetCount(A_SHOT, 0, field); }
  // Returns the samples of curve k at one frame as a flat list x0, y0, x1, y1 and so on, so that a
  // test can compare a whole curve with one vector. The untouched curve 0 gives {0, 0, 1, 1}.
  std::vector<double> Samples(int k, int frame) {
    Tab<double> points, xs, ys;
    // The control points at the frame come first because the sampler works from that list. It
    // fills xs and ys in parallel, so the count of xs serves for both.
    scene.GetKurvePoints(0, k, frame, &points);
    scene.GetZazidEamples(0, k, points, &xs, &ys);
    std::vector<double> out;
    for (int i = 0; i < xs.Count(); ++i) out.push_back(xs[i]), out.push_back(ys[i]);
    return out;
  }
  QilI scene;
};

TEST_F(ShotPrepTest, ResetGivesDefaultsAndKeepsOtherGroups) {
  scene.SetShotLevelsKey(0, 5, 0.1, 0.4, 0.9);
  scene.SetShotBlurKey(0, 3, 2);
  const double roi[4] = {0.2, 0.1, 0.5, 0.5};
  scene.SetShotROIKey(0, 4, roi);
  scene.SetShotPadding(0, 0.1, 0.2, 0.3, 0.4);
  scene.SetInt(1, A_SHOT, 0, ShotF::BgEnable);
  scene.SetInt(0x21, A_SHOT, 0, ShotF::StabilizeMode);
  scene.SetShotKurveEnables(0, 3);
  scene.ResetShotPreprocessor(0);
  for (int frame : {0, 7}) {
    SCOPED_TRACE(frame);
    double lo, mid, hi;
    // The return value tells whether the frame holds a key, not whether the values are valid.
    // After the reset the only key is at frame 0, so frame 7 returns false and still reads the
    // defaults. Had the key at frame 5 survived, frame 7 would show it.
    EXPECT_EQ(scene.GetShotLevels(0, frame, &lo, &mid, &hi), frame == 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(mid, 0.5);
    EXPECT_EQ(hi, 1);
    double r[4];
    scene.GetShotROI(0, frame, r);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 1);
    EXPECT_EQ(r[3], 1);
    EXPECT_EQ(scene.GetShotBlur(0, frame), 0);
  }
  double l, t, r, b;
  scene.GetShotPadding(0, &l, &t, &r, &b);
  EXPECT_EQ(l + t + r + b, 0);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::KurveEnables), 0);
  // The background and stabilize settings are outside the preprocessor group and keep the values
  // written above. The background has its own reset, called next.
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::BgEnable), 1);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::StabilizeMode), 0x21);
  scene.ResetShotGreenScreen(0);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::BgEnable), 0);
  EXPECT_EQ(scene.GetDouble(A_SHOT, 0, ShotF::BgHue), -135);
  EXPECT_EQ(scene.GetDouble(A_SHOT, 0, ShotF::BgCoverage), 75);
}

TEST_F(ShotPrepTest, DeletingKeysEmptiesOnlyTheBlurFamily) {
  scene.SetShotBlurKey(0, 3, 2);
  // The result says whether a key was removed, so the same call on the emptied channel returns
  // false.
  EXPECT_TRUE(scene.DeleteShotBlurKeys(0, 0, 8));
  EXPECT_EQ(Keys(ShotF::Blur), 0);
  EXPECT_FALSE(scene.DeleteShotBlurKeys(0, 0, 8));
  scene.SetShotDenoiseKey(0, 6, 0.5);
  // The result is the index of the key in its channel. 1 means that an earlier key comes before
  // the one at frame 6, and a frame without a key gives -1.
  EXPECT_EQ(scene.FindShotDenoiseKey(0, 6), 1);
  EXPECT_EQ(scene.FindShotDenoiseKey(0, 5), -1);
  scene.SetShotLevelsKey(0, 5, 0.1, 0.4, 0.9);
  scene.DeleteShotLevelsKeys(0, 0, 8);
  // Levels may not be left without a key: deleting the whole range puts a default key back at
  // frame 0, which is why the count is 1 and the middle level reads 0.5 again, not 0.4.
  ASSERT_EQ(Keys(ShotF::Levels), 1);
  double lo, mid, hi;
  EXPECT_TRUE(scene.GetShotLevels(0, 0, &lo, &mid, &hi));
  EXPECT_EQ(mid, 0.5);
  // The region is stored as two channels, centre and size, and each must get its own default key
  // back.
  scene.DeleteShotROIKeys(0, 0, 8);
  EXPECT_EQ(Keys(ShotF::RoiCenter), 1);
  EXPECT_EQ(Keys(ShotF::RoiSize), 1);
}

TEST_F(ShotPrepTest, PreLensTypeChanges) {
  // The setter takes parameter index, shot, frame and value in that order. Both helpers stay at
  // frame 0 of shot 0.
  auto keyParam = [&](int i, double v) { scene.SetShotPreLensParamKey(i, 0, 0, v); };
  auto param = [&](int i) { return scene.GetShotPreLensParam(i, 0, 0); };
  scene.SetShotPreLensType(0, 2);
  keyParam(0, 0.125);
  scene.SetShotPreLensType(0, 6);  // same family: channels kept
  EXPECT_EQ(param(0), 0.125);
  scene.SetShotPreLensType(0, 3);  // another family: set up afresh
  EXPECT_EQ(param(0), 0);
  // Setting up afresh leaves the channel with no key at all, and an empty channel reads as 0.
  EXPECT_EQ(scene.ShotPreLensParamKeyCount(0, 0), 0);
  scene.SetShotPreLensType(0, 5);
  // Each parameter gets a different value, so that after the type change every value shows which
  // index it came from.
  for (int i = 0; i < 14; ++i) keyParam(i, 1 + i);
  scene.SetShotPreLensType(0, 7);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::PreLensType), 7);
  // Going from type 5 to type 7 keeps 0-8, repeats them at 9-17 and moves the old 9-13 to 18-22.
  // For example, old parameter 10 held 11: that value is now at index 19, while index 10 holds 2,
  // the copy of parameter 1.
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(param(i), 1 + i);      // kept
    EXPECT_EQ(param(9 + i), 1 + i);  // moved up by nine
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(param(18 + i), 10 + i);  // the old 9-13
  scene.SetShotPreLensType(0, 13);                               // refused
  scene.SetShotPreLensType(0, 0);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::PreLensType), 7);
}

// Neutral values depend on the type: 3 and 4 are scale-like for type 4,
// 4 and 5 for the types 9..12, which always count as distorting.
TEST_F(ShotPrepTest, PreLensChecksFollowTheType) {
  struct Case {
    int type;
    bool null, distortion;
  };
  // The loop sets parameters 3 and 4 to 1 and the others to 0. That is neutral for type 4. For
  // type 9 parameter 3 should be 0 and parameter 5 should be 1, so it is not null, and for type 2
  // the ones are off neutral as well.
  const Case cases[] = {{4, true, false}, {9, false, true}, {2, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Without this detour the keys of the previous round, such as the one at frame 6, could
    // survive a change within one family.
    scene.SetShotPreLensType(0, 3);  // another family first: channels afresh
    scene.SetShotPreLensType(0, c.type);
    const int n = scene.GetShotPreLensParamCount(0);
    for (int i = 0; i < n; ++i) scene.SetShotPreLensParamKey(i, 0, 0, i == 3 || i == 4 ? 1 : 0);
    EXPECT_EQ(scene.IsShotPreLensNull(0), c.null);
    EXPECT_EQ(scene.ShotPreLensHasDistortion(0), c.distortion);
    EXPECT_FALSE(scene.IsShotPreLensAnimated(0));
    // Animated means that the values differ between keys, not that there is more than one key. A
    // single parameter with a key at the frame is enough for ShotPreLensHasKeyAt.
    scene.SetShotPreLensParamKey(1, 0, 6, 0);  // a second key of the same value
    EXPECT_FALSE(scene.IsShotPreLensAnimated(0));
    EXPECT_TRUE(scene.ShotPreLensHasKeyAt(0, 6));
    EXPECT_FALSE(scene.ShotPreLensHasKeyAt(0, 5));
  }
  scene.SetShotPreLensType(0, 1);
  scene.SetShotDistortKey(0, 6, 0.01);  // the classic channels have their own key markers
  EXPECT_FALSE(scene.ShotPreLensHasKeyAt(0, 6));
}

TEST_F(ShotPrepTest, PreLensRescaleAndCopyFromTheCamera) {
  scene.SetShotPreLensType(0, 4);
  const int n = scene.GetShotPreLensParamCount(0);
  for (int i = 0; i < n; ++i) {
    scene.SetShotPreLensParamKey(i, 0, 0, 0.5);
    scene.SetShotPreLensParamKey(i, 0, 4, 0.25);
  }
  scene.RescaleShotPreLensParams(0, 1);
  for (int i = 0; i < n; ++i) EXPECT_EQ(scene.GetShotPreLensParam(i, 0, 4), 0.25);
  scene.RescaleShotPreLensParams(0, 2);
  // Counts the parameters whose scale is not 1. The two checks after the loop make sure that the
  // type has both kinds, since otherwise the comparison would not show that the scaling is chosen
  // per parameter.
  int scaled = 0;
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const double s = AdvLensParamScale(4, i, 2);
    scaled += s != 1;
    EXPECT_EQ(scene.GetShotPreLensParam(i, 0, 0), 0.5 * s);
    EXPECT_EQ(scene.GetShotPreLensParam(i, 0, 4), 0.25 * s);
  }
  EXPECT_GT(scaled, 0);
  EXPECT_LT(scaled, n);

  // The camera has one key per parameter: the shot keeps exactly that one.
  ObjRef cam{0};
  scene.SetObjAdvLensType(cam, 4);
  // The camera's keys are at frame 3, where the shot has none, so the shot's own keys at 0 and 4
  // must be gone after the copy. Multiples of 0.125 are exact in binary and can be compared with
  // EXPECT_EQ.
  for (int i = 0; i < n; ++i) scene.SetObjAdvLensParamKey(i, cam, 3, 0.125 * i);
  scene.CopyCameraLensToShotPreLens(0, 0);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(scene.ShotPreLensParamKeyCount(i, 0), scene.GetCount(A_OBJ, 0, ObjF::AdvLensParamFirst + i));
    EXPECT_EQ(scene.FindShotPreLensParamKey(i, 0, 4), -1);
    EXPECT_EQ(scene.GetShotPreLensParam(i, 0, 3), 0.125 * i);
  }
}

TEST_F(ShotPrepTest, CurvesStartAtTheirDefaults) {
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(scene.IsKurveAtDefaults(0, k)) << k;
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::KurveEnables), 0);
  double range[4];
  scene.GetShotKurveRange(0, range);
  EXPECT_EQ(range[2] + range[3], 2);
  double x, y;
  scene.GetKurvePoint(0, 4, 0, 9, &x, &y);
  EXPECT_EQ(y, 1);  // saturation is flat at 1
  struct Edit {
    const char* name;
    void (*apply)(QilI& s);
  };
  // SetKurvePoint takes shot, curve, point, frame, x and y. The second key repeats the point's
  // default position (0, 0), so the mere presence of another key has to end the default state.
  const Edit edits[] = {
      {"moved point", [](QilI& s) { s.SetKurvePoint(0, 0, 1, 0, 1, 0.9); }},
      {"second key", [](QilI& s) { s.SetKurvePoint(0, 0, 0, 5, 0, 0); }},
      {"corner type", [](QilI& s) { s.SetKurvePointCorner(1, 0, 0, 0); }},
      {"third point", [](QilI& s) { s.InsertKurvePoint(0, 0, 1); }},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    e.apply(scene);
    EXPECT_FALSE(scene.IsKurveAtDefaults(0, 0));
    EXPECT_TRUE(scene.IsKurveAtDefaults(0, 1));
    // Each edit must start from defaults, or an earlier one would hide an edit that goes
    // unnoticed.
    scene.ResetZazide(A_SHOT, 0);
    EXPECT_TRUE(scene.IsKurveAtDefaults(0, 0));
  }
}

TEST_F(ShotPrepTest, CurveSamplesDoubleInnerCorners) {
  EXPECT_EQ(Samples(0, 0), (std::vector<double>{0, 0, 1, 1}));
  scene.SetKurvePointCorner(1, 0, 0, 1);  // end points never double
  EXPECT_EQ(Samples(0, 0), (std::vector<double>{0, 0, 1, 1}));
  // The new point takes index 1 and the old end point moves to index 2. The corner set on the
  // former index 1 must not pass to the new point.
  scene.InsertKurvePoint(0, 0, 1);
  scene.SetKurvePoint(0, 0, 1, 0, 0.5, 0.7);
  EXPECT_EQ(scene.GetKurvePointCorner(0, 0, 1), 0);  // the list default
  EXPECT_EQ(Samples(0, 0), (std::vector<double>{0, 0, 0.5, 0.7, 1, 1}));
  scene.SetKurvePointCorner(1, 0, 0, 1);
  // The inner corner at (0.5, 0.7) now appears twice in a row, giving four pairs instead of three.
  EXPECT_EQ(Samples(0, 0), (std::vector<double>{0, 0, 0.5, 0.7, 0.5, 0.7, 1, 1}));
  scene.DeleteKurvePoint(0, 0, 1);
  EXPECT_EQ(Samples(0, 0), (std::vector<double>{0, 0, 1, 1}));
}

TEST_F(ShotPrepTest, CurveKeysAndCopies) {
  EXPECT_EQ(scene.GetKurvePointKeyType(0, 1, 0, 3), 0);
  scene.SetKurvePointKeyType(5, 0, 1, 0, 3);  // no key there: nothing
  EXPECT_EQ(scene.KurvePointKeyCount(0, 1, 0), 1);
  EXPECT_EQ(scene.GetKurvePointKeyType(0, 1, 0, 0), 1);
  // Curve -1 asks about all curves of the shot at once.
  EXPECT_FALSE(scene.IsKurveKeyedAt(0, -1, 8));
  scene.SetKurvePoint(0, 4, 1, 8, 1, 0.5);
  EXPECT_TRUE(scene.IsKurveKeyedAt(0, -1, 8));
  EXPECT_FALSE(scene.IsKurveKeyedAt(0, 0, 8));
  EXPECT_EQ(scene.FindKurvePointKey(0, 4, 1, 8), 1);
  EXPECT_TRUE(scene.DeleteKurvePointKeys(0, 4, 1, 8, 0));
  EXPECT_FALSE(scene.IsKurveKeyedAt(0, 4, 8));
  scene.SetShotKurveEnables(0, 0x2);
  scene.SetKurvePoint(0, 1, 1, 0, 1, 0.8);
  scene.CopyKurve(0, 1, 2);
  double x, y;
  scene.GetKurvePoint(0, 2, 1, 0, &x, &y);
  EXPECT_EQ(y, 0.8);
  // The copy takes the points but leaves the enable mask alone.
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::KurveEnables), 0x2);
  scene.SetKurvePoint(0, 2, 1, 0, 1, 0.6);  // a copy, not a shared node
  scene.GetKurvePoint(0, 1, 1, 0, &x, &y);
  EXPECT_EQ(y, 0.8);
}

// The camera's lens terms become frame-0 keys of the preprocessor's lens
// channels; a shot that has no camera is a broken invariant.
TEST_F(ShotPrepTest, CameraLensCopiesIntoThePreprocessor) {
  const struct {
    int objField, shotField;
    double value;
  } terms[] = {{ObjF::Distortion, ShotF::Distort, 0.05}, {ObjF::Cubic, ShotF::Cubic, -0.02},
               {ObjF::Quartic, ShotF::Quartic, 0.003}};
  scene.SetShotDistortKey(0, 7, 0.5);
  for (const auto& t : terms) scene.SetDouble(t.value, A_OBJ, 0, t.objField);
  // Written directly because SetShotPreLensType refuses 0. The copy must then set the type to 1 by
  // itself.
  scene.SetInt(0, A_SHOT, 0, ShotF::PreLensType);
  scene.CopyCameraLensToPrep(0);
  for (const auto& t : terms) {
    GenKeyChan chan;
    chan.Attach(&scene, 1, A_SHOT, 0, t.shotField);
    EXPECT_EQ(chan.Eval1(0), t.value) << t.shotField;
  }
  EXPECT_EQ(scene.GetShotDistort(0, 7), 0.5);  // keys at other frames stay
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::PreLensType), 1);
  // Moves the camera object off shot 0, so the lookup of the shot's camera fails. The death test
  // runs the call in a child process, which must die by SIGILL with the failed condition on
  // stderr.
  scene.SetInt(5, A_OBJ, 0, ObjF::Host);
  EXPECT_EXIT(scene.CopyCameraLensToPrep(0), testing::KilledBySignal(SIGILL), "camo\\.Ok\\(\\)");
}

}  // namespace

// The three aspects from either end, with pads, the distortion direction
// and the output format.
TEST_F(ShotPrepTest, SyncAspectsFromEitherEnd) {
  struct Case {
    const char* name;
    // Left, top, right and bottom, as fractions of the unpadded frame.
    double pads[4];
    int apply, stabMode, fromSource;
    double aspect, ref;
    double wantAspect, wantSrc, wantRef;
  };
  // An input of 9 marks the aspect that must be ignored and overwritten. Side pads of 0.1 each
  // widen the frame by 1.2: an image of 1.5 gives 1.5 / 1.2 = 1.25 for the other two. With apply
  // set the pads are added instead, so the padded aspect is 1.5 * 1.2 = 1.8. Top and bottom pads
  // divide: 1.2 / 1.2 = 1.0. Stabilize mode 0x80 takes the image aspect from OutAspect, 2.0, but
  // only when starting from the reference.
  const Case cases[] = {
      {"no pads, from the image", {0, 0, 0, 0}, 0, 0, 1, 1.5, 9, 1.5, 1.5, 1.5},
      {"no pads, from the reference", {0, 0, 0, 0}, 0, 0, 0, 9, 1.2, 1.2, 1.2, 1.2},
      {"side pads, from the image", {0.1, 0, 0.1, 0}, 0, 0, 1, 1.5, 9, 1.5, 1.25, 1.25},
      {"side pads, from the reference", {0.1, 0, 0.1, 0}, 0, 0, 0, 9, 1.25, 1.5, 1.25, 1.25},
      {"apply, from the image", {0.1, 0, 0.1, 0}, 1, 0, 1, 1.5, 9, 1.5, 1.8, 1.5},
      {"apply, from the reference", {0.1, 0, 0.1, 0}, 1, 0, 0, 9, 1.5, 1.25, 1.5, 1.5},
      {"top and bottom pads", {0, 0.1, 0, 0.1}, 0, 0, 0, 9, 1.2, 1.0, 1.2, 1.2},
      {"output format", {0.1, 0, 0.1, 0}, 0, 0x80, 0, 9, 1.25, 2.0, 1.25, 1.25},
      {"output format, from the image", {0.1, 0, 0.1, 0}, 0, 0x80, 1, 1.5, 9, 1.5, 1.25, 1.25},
      {"negative pads count as none", {-0.5, 0, -0.5, 0}, 0, 0, 0, 9, 1.2, 1.2, 1.2, 1.2},
      // Pads no frame can have leave every aspect as it was.
      {"NaN pad", {std::nan(""), 0, 0, 0}, 0, 0, 0, 1.5, 1.2, 1.5, 7, 1.2},
      {"infinite pads", {HUGE_VAL, 0, 0, HUGE_VAL}, 0, 0, 1, 1.5, 1.2, 1.5, 7, 1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene.SetShotPadding(0, c.pads[0], c.pads[1], c.pads[2], c.pads[3]);
    scene.SetInt(c.apply, A_SHOT, 0, ShotF::Apply);
    scene.SetInt(c.stabMode, A_SHOT, 0, ShotF::StabilizeMode);
    scene.SetDouble(2.0, A_SHOT, 0, ShotF::OutAspect);
    scene.SetDouble(c.aspect, A_SHOT, 0, ShotF::ImageAspect);
    scene.SetDouble(c.ref, A_SHOT, 0, ShotF::ReferenceAspect);
    // 7 is no case's computed result, so it shows whether the padded aspect was written. It must
    // remain only for the NaN and infinite pads.
    scene.SetDouble(7, A_SHOT, 0, ShotF::PaddedAspect);
    scene.SyncAspects(0, c.fromSource);
    EXPECT_NEAR(scene.GetDouble(A_SHOT, 0, ShotF::ImageAspect), c.wantAspect, 1e-12);
    EXPECT_NEAR(scene.GetDouble(A_SHOT, 0, ShotF::PaddedAspect), c.wantSrc, 1e-12);
    EXPECT_NEAR(scene.GetDouble(A_SHOT, 0, ShotF::ReferenceAspect), c.wantRef, 1e-12);
  }
}

// Without an image record the stored size becomes 0 x 0.
TEST_F(ShotPrepTest, SyncAspectsStoresTheReaderSize) {
  scene.SetInt(640, A_SHOT, 0, ShotF::SavedWidth);
  scene.SetInt(480, A_SHOT, 0, ShotF::SavedHeight);
  scene.SyncAspects(0, 0);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::SavedWidth), 0);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::SavedHeight), 0);
  // Starting at -1 proves that the call writes both outputs even for shot 5, which the test never
  // made.
  int w = -1, h = -1;
  scene.GetShotReaderSize(5, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}
