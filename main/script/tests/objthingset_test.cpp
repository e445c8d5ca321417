// Writing a camera's or moving object's names from a script: path channels
// and poses at the frame, fields of view, links and lens settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "scene/sceneaxs.h"
#include "script/sceneitems.h"
#include "script/sceneservices.h"
#include "script/values.h"
#include "script/tests/scenescript.h"

namespace {

// Row 0 the camera "c0" on a 10-frame shot, row 1 an object "o1" it hosts.
class ObjThingSetTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    scene.NewObject(1);
    scene.SetString("c0", A_OBJ, 0, ObjF::Name);
    scene.SetString("o1", A_OBJ, 1, ObjF::Name);
    scene.SetShotFrameCount(0, 10);
  }
  void Expect(const char* script, const char* value, const char* report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
  HexKey Seed(int row, int frame) {
    HexKey k{};
    scene.Get(DT_HEXKEY, &k, sizeof k, A_OBJ, row, ObjF::SeedPath, frame);
    return k;
  }
};

// The first channel written at a frame makes the entry a key of that
// channel alone; later channels join it. Degrees are stored as radians.
TEST_F(ObjThingSetTest, ChannelsJoinTheKeyOfTheirFrame) {
  Run("frame = 3 Obj[2].seedX = 5");
  HexKey k = Seed(1, 3);
  EXPECT_EQ(k.state, 2);
  EXPECT_EQ(k.x, 5);
  EXPECT_EQ(k.keyTypes & 0x3f00, 0x3e00);  // only x keyed
  Run("frame = 3 Obj[2].seedpan = 90 Obj[2].seedpos = Vector(1, 2, 3)");
  k = Seed(1, 3);
  EXPECT_EQ(k.keyTypes & 0x3f00, 0x2800);  // tilt and roll still unkeyed
  EXPECT_DOUBLE_EQ(k.pan, M_PI / 2);
  EXPECT_EQ(k.y, 2);
  Run("frame = 3 Obj[2].seedorient = Vector(10, 20, 30)");
  k = Seed(1, 3);
  EXPECT_EQ(k.keyTypes & 0x3f00, 0);
  EXPECT_NEAR(k.pan, 10 * M_PI / 180, 1e-15);
  EXPECT_NEAR(k.tilt, 20 * M_PI / 180, 1e-15);
  Expect("frame = 3 r = (Obj[2].seedtransIsKeyed Obj[2].X Obj[2].tilt)", "1120");
}

// A per-frame write outside the shot (10 frames) and outside the list as it
// stands is refused, and the list keeps its length: a list padded up to
// the frame could take all memory.
TEST_F(ObjThingSetTest, WritesOutsideTheShotAreRefused) {
  const char* writes[] = {"X = 1", "seedY = 2", "solvepos = Vector(1, 1, 1)", "trans = Transform(1)",
                          "valid = 2", "fov = 30", "seedFOV = 30", "solveFOVKeyType = 3",
                          "zupseedtrans = Transform(1)", "seedtransIsValid = 0"};
  const int frames[] = {500, -1};
  for (const char* w : writes) {
    for (int frame : frames) {
      const int counts[4] = {scene.GetSafeCount(A_OBJ, 1, ObjF::SeedPath), scene.GetSafeCount(A_OBJ, 1, ObjF::SolvedPath),
                             scene.GetSafeCount(A_OBJ, 1, ObjF::SeedFov), scene.GetSafeCount(A_OBJ, 1, ObjF::SolvedFov)};
      auto run = Run("frame = " + std::to_string(frame) + " Obj[2]." + w);
      EXPECT_EQ(Reports(*run), "frame outside the shot\n") << w << " at " << frame;
      const int after[4] = {scene.GetSafeCount(A_OBJ, 1, ObjF::SeedPath), scene.GetSafeCount(A_OBJ, 1, ObjF::SolvedPath),
                            scene.GetSafeCount(A_OBJ, 1, ObjF::SeedFov), scene.GetSafeCount(A_OBJ, 1, ObjF::SolvedFov)};
      for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], counts[i]) << w << " at " << frame << " list " << i;
    }
  }
  // The last frame of the shot is inside it.
  Expect("frame = 9 Obj[2].X = 1 r = Obj[2].X", "1");
}

// A pose written in the script's axes reads back the same, for a camera
// (converted on the world side) and a moving object (both sides); the
// Z-up names take and give the internal pose.
TEST_F(ObjThingSetTest, PosesReadBackAsWritten) {
  const double c = std::cos(0.5), s = std::sin(0.5);
  const double m[12] = {1, 0, 0, 0, c, s, 0, -s, c, 1, 2, 3};
  char t[256];
  std::snprintf(t, sizeof t, "Transform(Vector(%.17g, %.17g, %.17g), Vector(%.17g, %.17g, %.17g), "
                "Vector(%.17g, %.17g, %.17g), Vector(%.17g, %.17g, %.17g))",
                m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
  const struct {
    int row;
    const char* name;
  } cases[] = {{0, "trans"}, {1, "trans"}, {0, "zupseedtrans"}, {1, "zuptrans"}, {0, "seedtrans"}, {1, "solvetrans"}};
  for (const auto& k : cases) {
    auto run = Run(std::string("frame = 2 axisMode = 1 Obj[") + std::to_string(k.row + 1) + "]." + k.name + " = " + t);
    EXPECT_EQ(Reports(*run), "") << k.name;
    QilObjThing obj(&run->interp, 1, k.row);
    TmsHold got(obj.GetAttr(k.name, 1));
    ASSERT_NE(got.get(), nullptr) << k.name;
    double back[12] = {0};
    got->GetComponents(back);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(back[i], m[i], 1e-12) << k.name << " row " << k.row << " [" << i << "]";
  }
  Expect("frame = 2 r = (Obj[2].valid Obj[2].solvetransIsKeyed)", "21");
  Expect("frame = 2 Obj[2].valid = 1 r = (Obj[2].valid Obj[2].solvetransIsKeyed)", "10");
}

// The field of view by its three names, each read back; on a 4:3 shot with
// a 36 mm plate.
TEST_F(ObjThingSetTest, FieldOfViewByAngleAndFocalLength) {
  scene.SetDouble(4.0 / 3, A_SHOT, 0, ShotF::ImageAspect);
  scene.SetDouble(36, A_SHOT, 0, ShotF::RawBackPlateWidth);
  scene.SetDouble(1, A_SHOT, 0, ShotF::Squeeze);
  const struct {
    const char* write;
    const char* name;
    double value;
  } cases[] = {
      {"fov = 40", "fov", 40},
      {"vfov = 30.5369432628", "fov", 40},
      {"fl = 49.4545935502", "fov", 40},
      {"fov = 40", "fl", 49.4545935502},
      {"seedFOV = 50", "seedFOV", 50},
  };
  for (const auto& c : cases) {
    auto run = Run(std::string("frame = 1 Obj[1].") + c.write + " r = Obj[1]." + c.name);
    EXPECT_EQ(Reports(*run), "") << c.write;
    EXPECT_NEAR(run->interp.GetGlobal("r")->Evaluate()->ToDouble(), c.value, 1e-9) << c.write;
  }
  Expect("frame = 1 Obj[1].fov = 40 Obj[1].fovIsKeyed = 0 r = (Obj[1].fovIsKeyed Obj[1].seedFOVIsValid)", "01");
  Expect("frame = 1 r = 1 Obj[1].fl = 0", "1", "focal length must be above 0\n");
  Expect("frame = 1 r = 1 Obj[1].fl = -5", "1", "focal length must be above 0\n");
}

// Names that change the row's links and settings.
TEST_F(ObjThingSetTest, LinksModesAndLensSettings) {
  const struct {
    const char* script;
    const char* value;
    const char* report;
  } cases[] = {
      {"Obj[2].mode = \"refine TRIPOD\" r = Obj[2].mode", "Refine Tripod", ""},
      {"Obj[2].mode = \"Tripod\" r = Obj[2].mode Obj[2].mode = \"Refine Trip\"", "Tripod",
       "Can't assign to this object\n"},
      {"r = 1 Obj[1].shot = Obj[2].shot", "1", "can't change shot of a camera\n"},
      {"Obj[2].other = Obj[1] r = (Obj[2].other == Obj[1])", "1", ""},
      {"Obj[2].other = 0 r = Obj[2].other", "none", ""},
      {"Obj[2].isSelected = 1 r = Obj[2].isSelected Obj[2].isSelected = 0 r = (r Obj[2].isSelected)", "10", ""},
      {"Obj[2].calcCubic = 1 Obj[2].calcRolling = 1 r = Obj[2].calcBits Obj[2].calcCubic = 0 r = (r Obj[2].calcBits)",
       "130128", ""},
      {"Obj[2].zoomSquashFOV = 90 r = Obj[2].zoomSquashFOV", "90", ""},
      {"Obj[2].lensType = 4 frame = 2 Obj[2].lensparam3 = 0.5 r = (Obj[2].lensparam3 Obj[2].lensparam3IsKeyed)",
       "0.51", ""},
      {"Obj[2].lensType = 4 frame = 2 Obj[2].lensparam3 = 0.5 Obj[2].lensparam3IsKeyed = 0 r = "
       "Obj[2].lensparam3IsKeyed",
       "0", ""},
      {"Obj[2].lensType = 4 Obj[2].lensmode2 = 1 r = Obj[2].lensmode2", "1", ""},
      {"r = 1 Obj[2].lensmode2 = 1", "1", "Bad parameter number\nCan't assign to this object\n"},
      {"r = 1 Obj[2].lensType = 13", "1", "Bad lens type\n"},
      {"r = 1 Obj[2].lensType = 0 r = Obj[2].lensType", "1", "Bad lens type\n"},
  };
  for (const auto& c : cases) {
    scene.SetObjAdvLensType(ObjRef{1}, 1);
    Expect(c.script, c.value, c.report);
  }
  EXPECT_EQ(scene.GetInt(A_OBJ, 1, ObjF::AdvLensType), 1);
  double stored = scene.GetDouble(A_OBJ, 1, ObjF::ZoomSquashFov);
  EXPECT_NEAR(stored, M_PI / 2, 1e-12);
}

// The states and key types of one list's entry, by the "seed" and "solve"
// names.
TEST_F(ObjThingSetTest, PrefixedStatesAndKeyTypes) {
  Run("frame = 2 Obj[2].seedX = 1 Obj[2].seedKeyType = 7");
  EXPECT_EQ(Seed(1, 2).keyTypes, 7);
  EXPECT_EQ(Seed(1, 2).state, 2);
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"Obj[2].seedtransIsKeyed = 0 r = (Obj[2].seedtransIsKeyed Obj[2].seedtransIsValid)", "01"},
      {"Obj[2].seedtransIsValid = 0 r = Obj[2].seedtransIsValid Obj[2].seedtransIsKeyed = 1 r = (r Obj[2].seedtransIsValid)",
       "00"},
      {"Obj[2].seedtransIsValid = 1 r = (Obj[2].seedtransIsValid Obj[2].seedtransIsKeyed)", "10"},
      {"Obj[2].solveFOV = 30 r = (Obj[2].solveFOV Obj[2].solveFOVIsKeyed Obj[2].isFOVSolved)", "3011"},
      {"Obj[2].solveFOVIsValid = 0 r = Obj[2].solveFOVIsValid Obj[2].solveFOVIsValid = 1 r = (r Obj[2].solveFOVIsKeyed)",
       "00"},
      {"Obj[2].seedFOVKeyType = 3 r = Obj[2].seedFOVKeyType", "3"},
  };
  // Without re-derivation, so that an unkeyed entry keeps the state given.
  for (const auto& c : cases) Expect((std::string("Scene.recalcSplines = 0 frame = 2 ") + c.script).c_str(), c.value);
  // With it on, a key change re-derives the list; a validity change does
  // not, so the state written is the state read.
  Expect("frame = 2 Obj[2].seedtransIsKeyed = 0 r = Obj[2].seedtransIsValid", "1");
  const char* validity[] = {
      "frame = 2 Obj[2].seedtransIsValid = 0 r = Obj[2].seedtransIsValid",
      "frame = 2 Obj[2].solvetransIsValid = 0 r = Obj[2].solvetransIsValid",
      "frame = 2 Obj[2].seedFOVIsValid = 0 r = Obj[2].seedFOVIsValid",
      "frame = 2 Obj[2].solveFOVIsValid = 0 r = Obj[2].solveFOVIsValid",
  };
  for (const char* script : validity) Expect(script, "0");
}

// The GeoH names at the frame: key frames, locks, limits, lock values and
// joint transforms; a done object refuses a key-type change.
TEST_F(ObjThingSetTest, GeoHChannelsAndTransforms) {
  const ObjRef o{1};
  Run("frame = 4 Obj[2].geoKeyFrame = 1 Obj[2].geoLocked2 = 1 Obj[2].geoMin5 = -30 Obj[2].geoLock2 = 2.5 "
      "Obj[2].geoLockIsKeyed3 = 1");
  EXPECT_EQ(scene.IsGeoHKeyFrame(o, 4), 1);
  EXPECT_EQ(scene.GetGeoHLocked(o, 1, 4), 1);
  EXPECT_NEAR(scene.GetDouble(A_OBJ, 1, ObjF::GeoHMinFirst + 4), -M_PI / 6, 1e-15);
  EXPECT_EQ(scene.EvalGeoHLock(o, 1, 4), 2.5);
  EXPECT_GE(scene.FindGeoHLockKey(o, 2, 4), 0);
  Run("frame = 4 Obj[2].geoKeyFrame = 0 Obj[2].geoLockIsKeyed3 = 0");
  EXPECT_EQ(scene.IsGeoHKeyFrame(o, 4), 0);
  EXPECT_LT(scene.FindGeoHLockKey(o, 2, 4), 0);
  Expect("frame = 4 axisMode = 0 t = Transform(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(1, 2, 3)) "
         "Obj[2].geoPivot = t Obj[2].geoActual = t r = ((Obj[2].geoPivot == t) Obj[2].geoKeyFrame Obj[2].geoLock1)",
         "111");
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      // A lock track holds only its changes: keying the state it already has
      // stores nothing; a change is a key, and deleting it restores the state.
      {"Obj[2].geoLockedIsKeyed3 = 1 r = (Obj[2].geoLockedIsKeyed3 Obj[2].geoLocked3)", "01"},
      {"Obj[2].geoLocked3 = 0 r = (Obj[2].geoLockedIsKeyed3 Obj[2].geoLocked3)", "10"},
      {"Obj[2].geoLockedIsKeyed3 = 0 r = (Obj[2].geoLockedIsKeyed3 Obj[2].geoLocked3)", "01"},
      {"Obj[2].geoAffectsParent = 1 r = (Obj[2].geoAffectParent Obj[2].geoAffectsParent)", "11"},
      {"Obj[2].geoAffectParent = 0 r = Obj[2].geoAffectsParent", "0"},
  };
  for (const auto& c : cases) Expect((std::string("frame = 4 ") + c.script).c_str(), c.value);
  // The pivot in world coordinates under a moved GeoH parent reads back as
  // written, and is stored relative to the parent.
  const ObjRef parent = scene.NewObject(1);
  ASSERT_TRUE(scene.SetGeoHParent(o, parent));
  HexKey moved{10, 0, 0, 0, 0, 0, 2, 0};
  scene.SetObjPathKey(parent, 4, &moved, kPathSeed);
  Expect("frame = 4 axisMode = 0 t = Transform(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(1, 2, 3)) "
         "Obj[2].geoPivotW = t r = ((Obj[2].geoPivotW == t) Obj[2].geoPivot.x)",
         "1-9");
  scene.SetGeoHParent(o, ObjRef{-1});
  // A done object keeps its key types and says why on the status line.
  Run("frame = 4 Obj[2].geoLockIsKeyed2 = 1 Obj[2].geoLockKeyType2 = 3");
  scene.SetInt(1, A_OBJ, 1, ObjF::GeoHLock);
  static std::string posted;
  posted.clear();
  SetLockoutHooks({[] { return 0.0; }, [] {}, [](QilI*, const char* text) { posted = text; }});
  Expect("frame = 4 Obj[2].geoLockKeyType2 = 5 r = Obj[2].geoLockKeyType2", "3");
  ResetLockoutHooks();
  EXPECT_EQ(posted, kLockedText);
}

// A link to an item that no longer exists is refused, and the link kept.
TEST_F(ObjThingSetTest, LinksToDeletedItemsAreRefused) {
  scene.SetInt(0, A_OBJ, 1, ObjF::StereoPartner);
  auto run = Run("r = 0");
  QilObjThing obj(&run->interp, 1, 1);
  QilObjThing gone(&run->interp, 1, 7);
  EXPECT_EQ(obj.SetAttr("other", &gone, nullptr), 0);
  EXPECT_EQ(scene.GetInt(A_OBJ, 1, ObjF::StereoPartner), 0);
  EXPECT_EQ(Reports(*run), "scene item no longer exists\n");
}

}  // namespace

namespace {

// The whole key-type word of a new key: the default 63 with the marks of
// the channels it does not set; a second channel clears its mark too.
TEST_F(ObjThingSetTest, KeyTypeWordsAndModesAsStored) {
  Run("frame = 5 Obj[2].X = 1");
  const int solvedOrSeed = scene.GetSafeCount(A_OBJ, 1, ObjF::SolvedPath) > 0 ? ObjF::SolvedPath : ObjF::SeedPath;
  HexKey k{};
  scene.Get(DT_HEXKEY, &k, sizeof k, A_OBJ, 1, solvedOrSeed, 5);
  EXPECT_EQ(k.keyTypes, 0x3E3F);
  Run("frame = 5 Obj[2].Y = 2");
  scene.Get(DT_HEXKEY, &k, sizeof k, A_OBJ, 1, solvedOrSeed, 5);
  EXPECT_EQ(k.keyTypes, 0x3C3F);
  Run("Obj[2].mode = \"refine tripod\"");
  EXPECT_EQ(scene.GetInt(A_OBJ, 1, ObjF::SolverMode), 3);
}

// "seedtrans" re-derives the seed path between keys whatever the setting;
// "seedpos" follows it.
TEST_F(ObjThingSetTest, SeedTransformsAlwaysReinterpolate) {
  Run("Scene.recalcSplines = 0 frame = 2 Obj[2].seedtrans = Transform(1) frame = 6 Obj[2].seedtrans = "
      "Transform(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(4, 0, 0))");
  EXPECT_EQ(Seed(1, 4).state, 1);
  EXPECT_NEAR(Seed(1, 4).x, 2, 1e-9);
  Run("Scene.recalcSplines = 0 frame = 2 Obj[1].seedpos = Vector(0, 0, 0) frame = 6 Obj[1].seedpos = Vector(4, 0, 0)");
  EXPECT_EQ(Seed(0, 4).x, 0);
}

// A camera's pose as a script reads it in each axis mode, written back at
// another frame, reads back the same (a left-handed mode reads mirrored
// transforms, so the values a script can write are the ones it reads).
TEST_F(ObjThingSetTest, CameraPosesRoundTripInEveryAxisMode) {
  HexKey k{1, 2, 3, 0.3, -0.7, 0.2, 2, 63};
  scene.SetObjPathKey(ObjRef{0}, 3, &k, kPathSeed);
  HexKey other{-5, 0, 1, 1.1, 0.4, -0.9, 2, 63};
  for (int mode = 0; mode <= 2; ++mode) {
    scene.SetObjPathKey(ObjRef{0}, 4, &other, kPathSeed);
    auto run = Run("axisMode = " + std::to_string(mode) + " frame = 3 t = Obj[1].trans frame = 4 Obj[1].trans = t");
    EXPECT_EQ(Reports(*run), "") << mode;
    double at[2][12];
    for (int f = 0; f < 2; ++f) {
      QilObjThing cam(&run->interp, 1, 0);
      run->interp.GetGlobal("frame")->Assign(NewDoubleThing(&run->interp, 0, 3 + f));
      TmsHold got(cam.GetAttr("trans", 1));
      ASSERT_NE(got.get(), nullptr);
      got->GetComponents(at[f]);
    }
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(at[1][i], at[0][i], 1e-12) << "mode " << mode << " [" << i << "]";
  }
}

std::string lensUndo;

// A new lens model is stepped between the two panel records (before, then
// after); the same model changes nothing and records nothing.
TEST_F(ObjThingSetTest, LensModelChangesBetweenThePanelRecords) {
  const SceneScriptServices saved = TheSceneScriptServices();
  SceneScriptServices services = saved;
  services.pushLensTypeUndo = [](QilI* s, int flag) {
    lensUndo += std::to_string(flag) + ":" + std::to_string(s->GetInt(A_OBJ, 1, ObjF::AdvLensType)) + " ";
  };
  InstallSceneScriptServices(services);
  lensUndo.clear();
  Run("Obj[2].lenstype = 4 Obj[2].lenstype = 4 Obj[2].lenstype = 99");
  InstallSceneScriptServices(saved);
  EXPECT_EQ(lensUndo, "0:1 1:4 ");
}

}  // namespace
