// The fetch specification: equality rules, field indices, building from a
// new scene's shot (stages, interlace, stabilisation transforms, colour
// curves) and copies that keep their shared maps alive.
#include "image/fetchspec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "scene/lens/advlens.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

// Tests FetchSpec in two ways: by editing plain specs and comparing them, and by writing shot
// fields and keys into a scene and reading back what Build makes of them. The comparison tests
// need no scene. The fixture tests create one in SetUp and route lens map calls through hooks, so
// a spec's maps are objects counted by refs and live. Build is often called again on the same spec
// after a scene or preference change, so those tests also check that old contents are replaced.
class CaliMap {
 public:
  // A new map already counts the reference handed to whoever asked for it, so a single release
  // with no added reference deletes it.
  int refs = 1;
  int mm = 0;
  // Constructed minus destroyed maps. The static maps in Rules stay counted once that test has
  // run, so compare with a value taken earlier in the same test, not with zero.
  static int live;
  CaliMap() { ++live; }
  ~CaliMap() { --live; }
};
int CaliMap::live = 0;

namespace {

using Edit = std::function<void(FetchSpec& a, FetchSpec& b)>;

struct EqualCase {
  const char* name;
  Edit edit;
  int equal;
};

TEST(FetchSpecEquals, Rules) {
  // Static storage lets the lambdas below take these addresses without a capture.
  static CaliMap mapA, mapB;
  const EqualCase cases[] = {
      {"same", [](FetchSpec&, FetchSpec&) {}, 1},
      {"frame", [](FetchSpec&, FetchSpec& b) { b.frame = 1; }, 0},
      {"padded aspect, nothing resamples", [](FetchSpec&, FetchSpec& b) { b.paddedAspect = 2; }, 1},
      {"padded aspect, blurred",
       [](FetchSpec& a, FetchSpec& b) {
         // Both sides blur, so the aspect is the one difference. It counts here because blurring
         // resamples; in the case above nothing does, and the same edit leaves the specs equal.
         a.blur = b.blur = 1;
         b.paddedAspect = 2;
       },
       0},
      {"interlace 2 against 1",
       [](FetchSpec& a, FetchSpec& b) { a.interlace = 2, b.interlace = 1; }, 1},
      {"interlace 1 against 0, flat",
       [](FetchSpec& a, FetchSpec& b) { a.interlace = 1, b.interlace = 0; }, 1},
      {"interlace 1 against 0, subsampled",
       [](FetchSpec& a, FetchSpec& b) {
         // Interlace 1 and 0 compare equal on a flat frame; subsampling both sides makes the same
         // pair differ.
         a.interlace = 1, b.interlace = 0;
         a.subsample = b.subsample = 2;
       },
       0},
      {"interlace 3 against 0",
       [](FetchSpec& a, FetchSpec& b) { a.interlace = 3, b.interlace = 0; }, 0},
      {"NaN", [](FetchSpec& a, FetchSpec& b) { a.rangeAdjust = b.rangeAdjust = std::nan(""); }, 0},
      {"lens maps", [](FetchSpec& a, FetchSpec& b) { a.lensMap = &mapA, b.lensMap = &mapB; }, 0},
      {"distortion ignored with a lens map",
       [](FetchSpec& a, FetchSpec& b) {
         // The same map on both sides leaves distort as the one difference, and the map takes its
         // place.
         a.lensMap = b.lensMap = &mapA;
         b.distort = 0.1;
       },
       1},
      {"distortion", [](FetchSpec&, FetchSpec& b) { b.distort = 0.1; }, 0},
      {"pre-lens parameters",
       [](FetchSpec& a, FetchSpec& b) {
         // One parameter on each side, so the list lengths agree and the values 0.5 and 0.25 must
         // decide.
         a.preLensType = b.preLensType = 2;
         a.preLensParams.Add(0.5);
         b.preLensParams.Add(0.25);
       },
       0},
      {"transforms without stabilisation",
       [](FetchSpec&, FetchSpec& b) { b.transformA.rotation = 3; }, 1},
      {"transforms with stabilisation",
       [](FetchSpec& a, FetchSpec& b) {
         a.stabFlags = b.stabFlags = 1;
         b.transformB.fov = 1;
       },
       0},
      {"curves switched off", [](FetchSpec&, FetchSpec& b) { b.curveX[1].Add(0.5); }, 1},
      {"curves",
       [](FetchSpec& a, FetchSpec& b) {
         // Mask 2 has bit 1 set, which switches on curve 1. The x lists agree and the y lists
         // differ, so comparing x alone would wrongly give 1.
         a.curveMask = b.curveMask = 2;
         a.curveX[1].Add(0.5), a.curveY[1].Add(0.5);
         b.curveX[1].Add(0.5), b.curveY[1].Add(0.6);
       },
       0},
  };
  for (const EqualCase& c : cases) {
    SCOPED_TRACE(c.name);
    FetchSpec a, b;
    c.edit(a, b);
    EXPECT_EQ(FetchSpec::Equals(a, b), c.equal);
    // Must happen before a and b go out of scope: a spec releases its map when destroyed, and
    // these maps were not allocated with new.
    a.lensMap = b.lensMap = nullptr;  // static maps, not counted here
  }
}

TEST(FetchSpecEquals, GeometryAndResampling) {
  FetchSpec s;
  EXPECT_EQ(FetchSpec::HasGeometry(s), 0);
  EXPECT_EQ(FetchSpec::HasResampling(s), 0);
  s.padLeft = 0.1;  // pads move pixels but do not resample
  EXPECT_EQ(FetchSpec::HasGeometry(s), 1);
  EXPECT_EQ(FetchSpec::HasResampling(s), 0);
  // Clears the pad so that outHRes is tested alone: it resamples without counting as geometry.
  s.padLeft = 0;
  s.outHRes = 640;
  EXPECT_EQ(FetchSpec::HasGeometry(s), 0);
  EXPECT_EQ(FetchSpec::HasResampling(s), 1);
}

TEST(FetchSpecFields, InterlaceFieldOf) {
  struct Case {
    int index, interlace, field, frame;
  };
  // Interlace 1 and 2 halve the index and take the field from its parity: 7 gives frame 3, field 1
  // under 1 but field 0 under 2. Values 0, 3 and 4 keep the frame at 7, and 4 selects field 1.
  const Case cases[] = {{7, 0, 0, 7}, {7, 3, 0, 7}, {7, 1, 1, 3}, {6, 1, 0, 3},
                        {6, 2, 1, 3}, {7, 2, 0, 3}, {7, 4, 1, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " " << c.interlace);
    // No case expects -1, so a call that leaves frame unwritten fails.
    int frame = -1;
    EXPECT_EQ(InterlaceFieldOf(c.index, c.interlace, &frame), c.field);
    EXPECT_EQ(frame, c.frame);
    // The frame output is optional; the field must come out the same without it.
    EXPECT_EQ(InterlaceFieldOf(c.index, c.interlace, nullptr), c.field);
  }
  EXPECT_DEATH(InterlaceFieldOf(1, 5, nullptr), "0");
}

// A new scene's first shot, written outside a hold, with counted lens maps
// from the installed services.
class FetchSpecBuild : public ::testing::Test {
 protected:
  FetchSpecBuild() : scene(1) {}
  void SetUp() override {
    NewScene(&scene);
    // Stays raised for the whole test; TearDown lowers it again, so the two must remain paired.
    scene.mondoDepth++;
    FetchServicesHook hook;
    // Each call makes a separate map whatever the name, so a shared pointer can only come from
    // copying a spec.
    hook.lensMapGet = [](const char* name) { return new CaliMap; };
    hook.lensMapAddRef = [](CaliMap* m) { ++m->refs; };
    hook.lensMapRelease = [](CaliMap* m) {
      if (--m->refs == 0) delete m;
    };
    InstallFetchServices(hook);
    // A global preference that one test turns on, hence the reset both before and after each test.
    TheFramePrefs.rawcache = 0;
  }
  void TearDown() override {
    scene.mondoDepth--;
    InstallFetchServices(FetchServicesHook());
    TheFramePrefs.rawcache = 0;
  }
  // Keys a single-value channel of shot 0 at one frame.
  void Key(int field, int frame, double v) {
    GenKeyChan chan;
    chan.Attach(&scene, 1, A_SHOT, 0, field);
    chan.SetKey1(frame, v);
  }
  QilI scene;
};

TEST_F(FetchSpecBuild, FieldIndexOfAnInterlacedShot) {
  scene.SetInt(1, A_SHOT, 0, ShotF::Interlace);
  scene.SetInt(0x01, A_SHOT, 0, ShotF::StabilizeMode);
  // Each value encodes its index: actual x is t and reference x is 100 + t, so a result shows
  // which index was read.
  for (int t = 0; t < 10; ++t) {
    Vector actual{double(t), 0, 0}, reference{100.0 + t, 0, 0};
    scene.Set(DT_VECTOR, &actual, sizeof actual, A_SHOT, 0, ShotF::StabilizeActual, t);
    scene.Set(DT_VECTOR, &reference, sizeof reference, A_SHOT, 0, ShotF::StabilizeReference, t);
  }
  FetchSpec s;
  // Index 7 halves to frame 3, whose two fields are indices 6 and 7. The transforms must be read
  // at those unhalved indices; reading at the halved one would give 3.
  FetchSpec::Build(&s, &scene, 0, 7, FULL_STAGE);
  EXPECT_EQ(s.frame, 3);
  EXPECT_EQ(s.fieldsPerFrame, 2);
  EXPECT_EQ(s.stabFlags, 1);
  EXPECT_EQ(s.needsWarp, 1);
  EXPECT_EQ(s.transformA.actual[0], 6);
  EXPECT_EQ(s.transformB.actual[0], 7);
  EXPECT_EQ(s.transformB.reference[0], 107);
  EXPECT_EQ(s.stabBoth, 0);
  // Interlace 2 puts the even field second.
  scene.SetInt(2, A_SHOT, 0, ShotF::Interlace);
  FetchSpec::Build(&s, &scene, 0, 7, FULL_STAGE);
  EXPECT_EQ(s.transformB.actual[0], 6);
  EXPECT_EQ(s.transformA.actual[0], 7);
}

TEST_F(FetchSpecBuild, StagesWithAndWithoutRawCaching) {
  scene.SetInt(0, A_SHOT, 0, ShotF::Subsample);
  Key(ShotF::Blur, 0, 2.5);
  Key(ShotF::Hue, 0, 0.25);
  FetchSpec early, full;
  FetchSpec::Build(&early, &scene, 0, 4, EARLY_STAGE);  // raw caching off: the full stage
  FetchSpec::Build(&full, &scene, 0, 4, FULL_STAGE);
  EXPECT_EQ(FetchSpec::Equals(early, full), 1);
  EXPECT_EQ(early.blur, 2.5);
  EXPECT_EQ(early.hue, 0.25);
  // The late stage exists only while raw caching is on, so asking for it here must end the process
  // with this assertion text.
  EXPECT_DEATH(FetchSpec::Build(&early, &scene, 0, 4, LATE_STAGE), "stage != LATE_STAGE");
  TheFramePrefs.rawcache = 1;
  FetchSpec::Build(&early, &scene, 0, 4, EARLY_STAGE);
  EXPECT_EQ(early.blur, 0);  // no subsampling: no blur in the early stage
  EXPECT_EQ(early.hue, 0);
  // The full spec was built before the preference changed and still holds blur 2.5 and hue 0.25.
  EXPECT_EQ(FetchSpec::Equals(early, full), 0);
  FetchSpec late;
  FetchSpec::Build(&late, &scene, 0, 4, LATE_STAGE);
  EXPECT_EQ(late.subsample, 0);
  EXPECT_EQ(late.blur, 2.5);
  EXPECT_EQ(late.hue, 0.25);
  // A shot that down-rezzes blurs in the early stage, so not again late.
  scene.SetInt(2, A_SHOT, 0, ShotF::Subsample);
  FetchSpec::Build(&early, &scene, 0, 4, EARLY_STAGE);
  // The blur of 2.5 must be applied in exactly one of the two stages, while hue stays in the late
  // one.
  FetchSpec::Build(&late, &scene, 0, 4, LATE_STAGE);
  EXPECT_EQ(early.blur, 2.5);
  EXPECT_EQ(late.blur, 0);
  EXPECT_EQ(late.hue, 0.25);
}

TEST_F(FetchSpecBuild, LensAndEccentricity) {
  Key(ShotF::Eccentricity, 0, -0.5);
  Key(ShotF::Distort, 0, 0.01);
  FetchSpec s;
  FetchSpec::Build(&s, &scene, 0, 0, FULL_STAGE);
  // The keyed -0.5 arrives as -0.25, so the spec does not hold the raw channel value.
  EXPECT_EQ(s.eccentricity, -0.25);
  EXPECT_EQ(s.distort, 0.01);
  EXPECT_EQ(s.needsWarp, 1);
  scene.SetString("lens.txt", A_SHOT, 0, ShotF::LensPresetName);
  // The keys are still in the scene, but a lens map overrides them: distort and eccentricity fall
  // back to 0 and 1.
  FetchSpec::Build(&s, &scene, 0, 0, FULL_STAGE);
  ASSERT_NE(s.lensMap, nullptr);
  EXPECT_EQ(s.distort, 0);
  EXPECT_EQ(s.eccentricity, 1);
}

TEST_F(FetchSpecBuild, PreLensTypesWarpUnlessTheirParametersAreNeutral) {
  FetchServicesHook hook = FetchServices();
  // Adds the real identity check to the hooks already installed, keeping the counted lens maps.
  hook.lensIsIdentity = AdvLensIsIdentity;
  InstallFetchServices(hook);
  struct Case {
    int type;
    int param;  // keyed to value; -1 none
    double value;
    int warp;
  };
  // Neutral is not zero for every parameter: for type 4, parameter 3 warps at 1.5 but not at 1.
  // Types 9 and 12 warp with nothing keyed.
  const Case cases[] = {
      {4, -1, 0, 0},   {4, 0, 0.02, 1}, {4, 3, 1.5, 1}, {4, 3, 1, 0},
      {2, -1, 0, 0},   {6, 7, -0.1, 1}, {9, -1, 0, 1},  {12, -1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " param " << c.param);
    // Passing through type 1 makes the next call a real change even when two rows share a type.
    // Otherwise the 0.02 keyed in the second row would still warp the fourth, which expects 0.
    scene.SetShotPreLensType(0, 1);
    scene.SetShotPreLensType(0, c.type);  // a new family: neutral channels
    if (c.param >= 0) Key(ShotF::PreLensParamFirst + c.param, 0, c.value);
    FetchSpec s;
    FetchSpec::Build(&s, &scene, 0, 0, FULL_STAGE);
    EXPECT_EQ(s.preLensType, c.type);
    EXPECT_EQ(s.needsWarp, c.warp);
  }
}

TEST_F(FetchSpecBuild, CopyOwnsItsListsAndKeepsTheLensMap) {
  scene.SetString("lens.txt", A_SHOT, 0, ShotF::LensPresetName);
  int before = CaliMap::live;
  auto* src = new FetchSpec;
  FetchSpec::Build(src, &scene, 0, 2, FULL_STAGE);
  src->curveMask = 1;
  src->curveX[0].Add(0.5);
  src->curveY[0].Add(0.5);
  CaliMap* map = src->lensMap;
  ASSERT_NE(map, nullptr);
  FetchSpec copy(*src);
  EXPECT_EQ(FetchSpec::Equals(copy, *src), 1);
  // One reference from the lookup and one added by the copy.
  EXPECT_EQ(map->refs, 2);
  // Different storage, so deleting the source cannot leave the copy's curves dangling.
  EXPECT_NE(copy.curveX[0].Items(), src->curveX[0].Items());
  delete src;
  // Reading map is valid only because the copy still holds the last reference.
  EXPECT_EQ(map->refs, 1);
  EXPECT_EQ(copy.lensMap, map);
  // Rebuilding drops what the spec held.
  scene.SetString("", A_SHOT, 0, ShotF::LensPresetName);
  // Releases that last reference and frees the map, so map must not be read after this.
  FetchSpec::Build(&copy, &scene, 0, 2, FULL_STAGE);
  EXPECT_EQ(copy.lensMap, nullptr);
  EXPECT_EQ(CaliMap::live, before);
}

TEST_F(FetchSpecBuild, ColourCurveSamplesAtTheRequestedFrame) {
  // Curve 0 with three points, the middle one a corner keyed at frame 7.
  const int points = ShotF::KurvePointsFirst, corners = ShotF::KurveCornersFirst;
  scene.SetInt(1, A_SHOT, 0, ShotF::Interlace);  // halving must not move the curve's frame
  scene.NewNodeTab(A_SHOT, 0, points);
  const double xy[3][2] = {{0, 0}, {0.5, 0.7}, {1, 1}};
  for (int i = 0; i < 3; ++i) {
    GenKey def{0, 0, 0, -1, 1};
    scene.NewList(DT_GENKEY, &def, sizeof def, A_SHOT, 0, points, i);
    GenKeyChan5 chan;
    chan.Attach5(&scene, 2, A_SHOT, 0, points, i);
    // The outer points are keyed at frame 0 and the middle one at 7, the index Build is asked for.
    chan.SetKey2(i == 1 ? 7 : 0, xy[i][0], xy[i][1]);
    if (i == 1) chan.SetKey2(3, 0.5, 0.2);  // what frame 3 (the halved index) would read
  }
  char zero = 0, corner = 1;
  scene.NewList(DT_CHAR, &zero, 1, A_SHOT, 0, corners);
  for (int i = 0; i < 3; ++i)
    scene.Set(DT_CHAR, i == 1 ? &corner : &zero, 1, A_SHOT, 0, corners, i);
  scene.SetInt(1, A_SHOT, 0, ShotF::KurveEnables);
  FetchSpec s;
  FetchSpec::Build(&s, &scene, 0, 7, FULL_STAGE);
  // A corner point is written twice, so three points give four samples: x runs 0, 0.5, 0.5, 1. The
  // middle y of 0.7 proves frame 7 was read, as frame 3 holds 0.2.
  ASSERT_EQ(s.curveX[0].Count(), 4);
  const double xs[] = {0, 0.5, 0.5, 1}, ys[] = {0, 0.7, 0.7, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.curveX[0][i], xs[i]);
    EXPECT_EQ(s.curveY[0][i], ys[i]);
  }
  EXPECT_EQ(s.curveX[1].Count(), 0);  // bit clear: empty
  // Without the corner flag the middle point is written once, giving three.
  scene.Set(DT_CHAR, &zero, 1, A_SHOT, 0, corners, 1);
  FetchSpec::Build(&s, &scene, 0, 7, FULL_STAGE);
  EXPECT_EQ(s.curveX[0].Count(), 3);
}

}  // namespace
