// A camera's or moving object's script object: the objects it leads to and
// what it says of its row.
#include <gtest/gtest.h>

#include <cmath>

#include "mesh/data/meshrow.h"
#include "scene/lens/advlens.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "script/sceneitems.h"
#include "script/tests/scenescript.h"

namespace {

// Row 0 the new scene's camera "c0", rows 1 and 2 objects it hosts, row 3 a
// second camera "c3" on its own shot.
class ObjThingTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    scene.NewObject(1);
    scene.NewObject(1);
    ASSERT_EQ(scene.NewCamera().row, 3);
    const char* names[] = {"c0", "o1", "o2", "c3"};
    for (int i = 0; i < 4; ++i) scene.SetString(names[i], A_OBJ, i, ObjF::Name);
  }
  // Camera c0's seed field of view keyed at frame 0, 40 degrees.
  void KeyCameraAt40Degrees() {
    scene.SetObjSeedFOV(ObjRef{0}, 0, 2, 40 / 57.29577951308232);
    scene.InterpolateObjFOV(ObjRef{0}, 1, 0);
  }
  // The script's "r", and what it reported.
  void Expect(const char* script, const char* value, const char* report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
};

TEST_F(ObjThingTest, RelatedObjectsAndKind) {
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"r = ((Obj[2].cam == Obj[1]) (Obj[2].parent == Obj[1]) (Obj[1].cam == Obj[1]) (Obj[4].cam "
       "== Obj[4]))",
       "1111"},
      {"r = ((Obj[4].parent == Obj[4]) (Obj[3].cam == Obj[4]) (Cam[\"c3\"] == Obj[4].cam))", "101"},
      {"r = (Obj[1].isCamera Obj[2].isCamera Obj[4].isCamera)", "101"},
      {"r = (#Cam typeof(Obj[2].shot) (Obj[4].shot == Obj[1].shot))", "2QilShot0"},
      {"r = (typeof(Obj[2].trk) typeof(Obj[2].line) typeof(Obj[2].geoChildren))",
       "QilObjTrkListQilChecklineListQilGeoHChildrenList"},
      {"r = Obj[2].other", "none"},
      {"r = (Obj[1].isSolved Obj[1].isFOVSolved)", "00"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
}

// Host links that never reach a camera: a shot without one (-1), a link
// past the table, and a cycle of a damaged file. The walk ends and "cam"
// gives nothing instead of a row that is no camera.
TEST_F(ObjThingTest, AWalkThatReachesNoCameraGivesNoCamera) {
  const struct {
    int host1, host2;
    int cams[3];  // of rows 1, 2 and 3; -1 nothing
  } cases[] = {
      {-1, 0, {-1, 0, 3}},
      {99, 1, {-1, -1, 3}},
      {2, 1, {-1, -1, 3}},
      {2, 3, {3, 3, 3}},
  };
  auto run = Run("");
  for (const auto& c : cases) {
    scene.SetInt(c.host1, A_OBJ, 1, ObjF::Host);
    scene.SetInt(c.host2, A_OBJ, 2, ObjF::Host);
    for (int row = 1; row <= 3; ++row) {
      QilObjThing obj(&run->interp, 1, row);
      TmsHold cam(obj.GetAttr("cam", 1));
      auto* found = dynamic_cast<QilObjThing*>(cam.get());
      EXPECT_EQ(found ? found->row : -1, c.cams[row - 1]) << "row " << row << " host " << c.host1;
    }
  }
}

// Camera c0 keyed at 40 degrees on a 4:3 shot with a 36 mm back plate. The
// hosted object reads its camera's values; a negative frame and an object
// without a camera read 45 degrees, unkeyed.
TEST_F(ObjThingTest, FieldOfViewAndFocalLengthAtTheFrame) {
  KeyCameraAt40Degrees();
  scene.SetDouble(4.0 / 3, A_SHOT, 0, ShotF::ImageAspect);
  scene.SetDouble(36, A_SHOT, 0, ShotF::RawBackPlateWidth);
  scene.SetDouble(1, A_SHOT, 0, ShotF::Squeeze);
  scene.SetInt(-1, A_OBJ, 2, ObjF::Host);
  const struct {
    const char* script;
    double value;
  } cases[] = {
      {"frame = 0 r = Obj[2].fov", 40},
      {"frame = 5 r = Obj[1].fov", 40},
      {"frame = 0 r = Obj[2].fovIsKeyed", 1},
      {"frame = 0 r = Obj[2].vfov", 30.5369432628},
      {"frame = 0 r = Obj[1].fl", 49.4545935502},
      {"frame = -1 r = Obj[2].fov", 45},
      {"frame = -1 r = Obj[2].fovIsKeyed", 0},
      {"frame = -1 r = Obj[1].fl", 18 / std::tan(M_PI / 8)},
      {"frame = 0 r = Obj[3].fov", 45},
      {"frame = 0 r = Obj[3].fovIsKeyed", 0},
  };
  for (const auto& c : cases) {
    auto run = Run(c.script);
    EXPECT_EQ(Reports(*run), "") << c.script;
    TmsRef* r = run->interp.GetGlobal("r")->Evaluate();
    ASSERT_NE(r, nullptr) << c.script;
    EXPECT_NEAR(r->ToDouble(), c.value, 1e-9) << c.script;
  }
  // No camera, hence no back plate to measure with.
  Expect("r = Obj[3].fl", "none");
}

// Object o1 (row 1) keyed on its seed path at frame 0 only; no solve.
TEST_F(ObjThingTest, PathValuesAndPoseAtTheFrame) {
  HexKey k{1, 2, 3, 0.25, 0.5, -0.125, 2, 0};
  scene.SetObjPathKey(ObjRef{1}, 0, &k, kPathSeed);
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"frame = -1 r = ((Obj[2].x == 0) + (Obj[2].y == 0) + (Obj[2].z == 0) + (Obj[2].rx == 0) + "
       "10 * Obj[2].valid)",
       "4"},
      {"frame = -1 r = (Obj[2].seedtransIsValid Obj[2].seedFOV)", "045"},
      {"frame = 0 r = (Obj[2].valid Obj[2].seedtransIsKeyed Obj[2].solvetransIsValid)", "210"},
      {"frame = 0 r = (Obj[2].X Obj[2].seedY Obj[2].solveZ)", "120"},
      {"frame = 0 r = (Obj[2].pan Obj[2].seedtilt)", "28.6478897614.32394488"},
      {"frame = 0 axisMode = 0 r = (Obj[2].x Obj[2].y Obj[2].z)", "123"},
      // The capitals are the stored values; the transform's follow the axes.
      {"frame = 0 axisMode = 1 r = (Obj[2].X Obj[2].Y Obj[2].Z Obj[2].x Obj[2].y Obj[2].z)",
       "12313-2"},
      {"frame = 0 r = (Obj[2].pos Obj[2].orient)", "{1,2,3}{28.6479,14.3239,-7.16197}"},
      {"frame = 0 r = (Obj[2].seedFOV Obj[1].seedFOVIsKeyed Obj[1].solveFOV "
       "Obj[1].solveFOVIsValid)",
       "451450"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
}

// "new" on the camera list makes a camera on a new shot; on a shot's list an
// object hosted by the shot's camera, or by none on a shot without one.
TEST_F(ObjThingTest, NewCamerasAndObjectsOnTheirShots) {
  const int bare = scene.NewShot();
  auto run = Run("c = new Cam r = ((c.shot == Obj[1].shot) (c.shot == Obj[4].shot) #Cam #Obj c.isCamera c.nm)");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "r"), "00351Camera01");
  const int cameraShot = scene.GetInt(A_OBJ, 0, ObjF::Shot);
  const struct {
    int shot;
    int host;
  } cases[] = {{cameraShot, 0}, {bare, -1}};
  for (const auto& c : cases) {
    const int rows = scene.GetCount(A_OBJ);
    QilShotObjListThing list(&run->interp, 1, c.shot);
    const int before = list.ObjectCount();
    TmsHold made(list.OperatorNew());
    auto* obj = dynamic_cast<QilObjThing*>(made.get());
    ASSERT_NE(obj, nullptr) << "shot " << c.shot;
    EXPECT_EQ(obj->row, rows);
    EXPECT_EQ(scene.GetInt(A_OBJ, rows, ObjF::Host), c.host) << "shot " << c.shot;
    EXPECT_EQ(scene.GetInt(A_OBJ, rows, ObjF::Shot), c.shot);
    EXPECT_EQ(list.ObjectCount(), before + 1);
  }
  Expect("r = (#Obj #Cam)", "73");
  Expect("r = #Obj x = new Obj", "7", "Operator new not supported for this object\n");
  // Camera and object names are compared whole: an object does not hide a
  // camera of the same name, nor is it found on the camera list.
  scene.SetString("c3", A_OBJ, 1, ObjF::Name);
  Expect("r = ((Cam[\"c3\"] == Obj[4]) (Obj[\"c3\"] == Obj[2]))", "11");
  Expect("r = Cam[\"o2\"]", "none");
}

// Row 0's GeoH children named by the ids of rows 3 and 1, then an id that
// names no object (a deleted child).
TEST_F(ObjThingTest, GeoHChildrenInTheOrderOfTheirIds) {
  int64_t ids[3] = {0, 0, 0x7fffffffffffffff};
  for (int k = 0; k < 2; ++k) scene.Get(DT_LONG, &ids[k], 8, A_OBJ, 3 - 2 * k, ObjF::UniqueId);
  for (int k = 0; k < 3; ++k) scene.Set(DT_LONG, &ids[k], 8, A_OBJ, 0, ObjF::GeoHChildren, k);
  const struct {
    const char* script;
    const char* value;
    const char* report;
  } cases[] = {
      {"r = (100 * #Obj[1].geoChildren + 10 * (Obj[1].geoChildren[1] == Obj[4]) + (Obj[1].geoChildren[2] == Obj[2]))",
       "311", ""},
      {"r = Obj[1].geoChildren[3]", "none", ""},
      {"r = Obj[1].geoChildren[4]", "none", "object index out of range\n"},
      {"r = #Obj[2].geoChildren", "0", ""},
  };
  for (const auto& c : cases) Expect(c.script, c.value, c.report);
}

TEST_F(ObjThingTest, NewCheckLinesAppendInStoredOrder) {
  Expect("a = new Obj[2].line b = new Obj[2].line r = 100 * #Obj[2].line + 10 * #Obj[1].line + (Obj[2].line[2] == b)",
         "201");
  Expect("r = (Obj[2].line[1].beginning Obj[2].line[2].ending Obj[2].line[2].type)", "{-0.2,0.5}{0.2,0.5}0");
  Expect("r = Obj[2].line[3]", "none", "object index out of range\n");
}

// The GeoH, stereo and selection links: o1 (row 1) the GeoH parent of o2,
// o2 bound to a mesh and parenting another; the two shots a stereo pair and
// o1's partner link naming c3.
TEST_F(ObjThingTest, GeoHStereoAndSelectionLinks) {
  ASSERT_TRUE(scene.SetGeoHParent(ObjRef{2}, ObjRef{1}));
  const int bound = CreateMesh(&scene), parented = CreateMesh(&scene);
  scene.SetGeoHMesh(ObjRef{2}, bound);
  scene.AddParentedMesh(ObjRef{2}, parented);
  scene.SetInt(3, A_OBJ, 1, ObjF::StereoPartner);
  for (int shot = 0; shot < 2; ++shot) {
    scene.SetInt(shot + 1, A_SHOT, shot, ShotF::StereoType);
    scene.SetInt(0, A_SHOT, shot, ShotF::Start);
    scene.SetInt(9, A_SHOT, shot, ShotF::Stop);
  }
  ObjThing selected(&scene, 2);
  SelectThing(&scene, &selected);
  auto run = Run("");
  // The row of the item a name gives, -1 for nothing.
  auto rowOf = [&](int row, const char* name) {
    QilObjThing obj(&run->interp, 1, row);
    TmsHold r(obj.GetAttr(name, 1));
    auto* item = dynamic_cast<QilItemThing*>(r.get());
    return item ? item->row : -1;
  };
  const struct {
    int row;
    const char* name;
    int found;
  } cases[] = {
      {2, "geoParent", 1},     {1, "geoParent", -1},  {2, "geoConfirmMesh", bound}, {2, "geoMesh", parented},
      {2, "geoBaseMesh", bound}, {1, "geoMesh", -1},  {1, "geoBaseMesh", -1},       {0, "opposite", 3},
      {3, "opposite", 0},      {1, "opposite", 3},    {2, "opposite", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(rowOf(c.row, c.name), c.found) << c.name << " of row " << c.row;
  Expect("r = (Obj[3].isSelected Obj[2].isSelected Obj[1].isSelected)", "100");
  // A parented list of two meshes names no single mesh.
  scene.AddParentedMesh(ObjRef{2}, bound);
  EXPECT_EQ(rowOf(2, "geoMesh"), -1);
}

// The internal Z-up pose: a camera's is turned on its own side by the
// matrix that shows its viewing axis, internal -Z, as +Y; a moving
// object's is its pose as stored.
TEST_F(ObjThingTest, ZUpPosesTurnOnlyCameras) {
  HexKey k{1, 2, 3, 0.3, -0.2, 0.1, 2, 0};
  scene.SetObjPathKey(ObjRef{0}, 0, &k, kPathSeed);
  scene.SetObjPathKey(ObjRef{1}, 0, &k, kPathSeed);
  auto run = Run("frame = 0 axisMode = 1");
  const struct {
    int row;
    const char* name;
    int which;
  } cases[] = {
      {0, "zuptrans", kPathSolvedElseSeed}, {0, "zupseedtrans", kPathSeed}, {0, "zupsolvetrans", kPathSolved},
      {1, "zuptrans", kPathSolvedElseSeed}, {1, "zupseedtrans", kPathSeed},
  };
  const Transform look{{1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    OldTransformKey pose{};
    scene.GetObjPose(ObjRef{c.row}, 0, &pose, c.which);
    Transform want = pose.xform;
    if (c.row == 0) XformMul(&want, &look, &pose.xform);
    QilObjThing obj(&run->interp, 1, c.row);
    TmsHold t(obj.GetAttr(c.name, 1));
    ASSERT_NE(t.get(), nullptr) << c.name;
    double m[12] = {0};
    ASSERT_EQ(t->GetComponents(m), 12);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(m[i], want.m[i], 1e-12) << c.name << " row " << c.row << " [" << i << "]";
  }
  // The camera's turn is real: its Z-up rows are not its stored ones.
  OldTransformKey pose{};
  scene.GetObjPose(ObjRef{0}, 0, &pose, kPathSeed);
  QilObjThing cam(&run->interp, 1, 0);
  TmsHold t(cam.GetAttr("zuptrans", 1));
  double m[12] = {0};
  t->GetComponents(m);
  EXPECT_GT(std::fabs(m[3] - pose.xform.m[3]) + std::fabs(m[4] - pose.xform.m[4]), 0.1);
}

// Names the code does not handle reach the user-defined attributes, then the
// table; table names that begin like the path prefixes ("solve...") are not
// taken for path names.
TEST_F(ObjThingTest, TheTableAnswersAfterTheCodeAndUserAttributes) {
  scene.SetDouble(60 / 57.29577951308232, A_OBJ, 1, ObjF::ZoomSquashFov);
  scene.SetInt(7, A_OBJ, 1, ObjF::SolveBegin);
  scene.SetInt(2, A_OBJ, 1, ObjF::SolveWorkflow);
  scene.SetInt(12, A_OBJ, 1, ObjF::AutoTrackLimits, AutoTrkF::MaxTrackerCount);
  scene.SetDouble(0.5, A_OBJ, 1, ObjF::Weight);
  const struct {
    const char* script;
    const char* value;
    const char* report;
  } cases[] = {
      {"r = (Obj[2].nm Obj[4].nm)", "o1c3", ""},
      {"r = (Obj[2].zoomSquashFOV Obj[2].solveBegin Obj[2].solveWorkflow Obj[2].maxTrackerCount)", "607212", ""},
      {"r = Obj[2].weight", "0.5", ""},
      {"Obj.AddAttr(\"weight\", 3) r = (Obj[2].weight Obj[1].weight)", "33", ""},
      {"Obj[2].nm = \"renamed\" r = Obj[2].nm", "renamed", ""},
  };
  for (const auto& c : cases) Expect(c.script, c.value, c.report);
  // The unique id is the row's identity: a script cannot change it.
  int64_t before = 0, after = 0;
  scene.Get(DT_LONG, &before, 8, A_OBJ, 1, ObjF::UniqueId);
  Run("Obj[2].uniqueID = \"5\"");
  scene.Get(DT_LONG, &after, 8, A_OBJ, 1, ObjF::UniqueId);
  EXPECT_EQ(after, before);
}

// calcBits 0x155 (bits 0, 2, 4, 6, 8) as names; the lens type, its name and
// its centre channel; parameter numbers outside 1 to 128.
TEST_F(ObjThingTest, LensNamesReadTheRowsLens) {
  scene.SetInt(0x155, A_OBJ, 1, ObjF::CalcBits);
  Expect("r = (Obj[2].calcDistortion Obj[2].calcQuadratic Obj[2].calcCubic Obj[2].calcQuartic Obj[2].calcCenter "
         "Obj[2].calcEccentricity Obj[2].calcZoomSquashSlope Obj[2].calcZoomSquashFOV Obj[2].calcRolling "
         "Obj[2].zoomAffectsDistortion)",
         "1101010101");
  Expect("r = (Obj[2].lenstype Obj[2].lensUCenterChan Obj[2].lensAtDefaults)", "101");
  scene.SetObjAdvLensType(ObjRef{1}, 4);
  scene.SetObjAdvLensParamKey(2, ObjRef{1}, 5, 0.25);
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"r = ((Obj[2].lensTypeName == Obj[2].lenstypeName) Obj[2].lensType Obj[2].lensUCenterChan)", "146"},
      {"frame = 5 r = (Obj[2].lensparam3 Obj[2].lensparam3IsKeyed Obj[2].lensparam2IsKeyed)", "0.2510"},
      {"frame = 5 r = Obj[2].lensparam0", "none"},
      {"frame = 5 r = Obj[2].lensparam129", "none"},
      {"frame = 5 r = Obj[2].lensmode129", "none"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
  Expect("r = Obj[2].lensTypeName", AdvLensTypeName(4));
}

// A fitted lens (types 9 to 12) holds its focal length as its fifth
// parameter's share of this row's back plate.
TEST_F(ObjThingTest, FittedLensesReadTheFocalLengthFromTheirParameter) {
  scene.SetDouble(36, A_SHOT, 0, ShotF::RawBackPlateWidth);
  scene.SetDouble(1, A_SHOT, 0, ShotF::Squeeze);
  const struct {
    int type;
    double fl;
  } cases[] = {{9, 36 * 0.25 / 0.2}, {10, 36 * 0.5 / 0.2}, {11, 36 * 0.25 / 0.2}, {12, 36 * 0.5 / 0.2}};
  for (const auto& c : cases) {
    scene.SetObjAdvLensType(ObjRef{0}, c.type);
    scene.SetObjAdvLensParamKey(4, ObjRef{0}, 0, 0.2);
    auto run = Run("frame = 0 r = Obj[1].fl");
    EXPECT_NEAR(run->interp.GetGlobal("r")->Evaluate()->ToDouble(), c.fl, 1e-9) << "type " << c.type;
  }
}

// The solver mode by name, the soft-lock word of the frame and the GeoH
// channel families by their trailing digit.
TEST_F(ObjThingTest, ModeSoftLocksAndGeoHFamilies) {
  scene.SetInt(10, A_OBJ, 2, ObjF::SolverMode);
  scene.SetInt(3, A_OBJ, 1, ObjF::SolverMode);
  scene.SetInt(99, A_OBJ, 3, ObjF::SolverMode);
  scene.SetInt(0x5003, A_OBJ, 1, ObjF::SoftLocks, 2);
  scene.SetDouble(-0.5, A_OBJ, 2, ObjF::GeoHMinFirst + 4);
  scene.SetGeoHLockKey(ObjRef{2}, 1, 4, 2.5);
  scene.SetGeoHKeyFrame(ObjRef{2}, 4, 1);
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"r = (Obj[3].mode \",\" Obj[2].mode \",\" Obj[4].mode Obj[3].isGeo Obj[2].isGeo)", "GeoHTrack,Refine Tripod,10"},
      {"r = Obj[4].mode", "none"},
      // Any lock: the bits set anywhere in the shot, and above them those
      // that change over it.
      {"frame = 2 r = (Obj[2].softLocked Obj[2].softKeyed \" \" Obj[2].softAnyLock)", "35 12291"},
      {"frame = 1 r = (Obj[2].softLocked Obj[2].softKeyed)", "00"},
      {"frame = 4 r = (Obj[3].geoLock2 Obj[3].geoLockIsKeyed2 Obj[3].geoLockIsKeyed1 Obj[3].geoKeyFrame)",
       "2.5101"},
      {"frame = 3 r = (Obj[3].geoLockIsKeyed2 Obj[3].geoKeyFrame Obj[3].geoMin5)", "00-28.64788976"},
      {"frame = 4 r = (Obj[3].geoLockKeyType2 > 0) + Obj[3].geoLockKeyType1", "1"},
      // A trailing 8 or 0 selects no channel.
      {"frame = 4 r = Obj[3].geoLock8", "none"},
      {"frame = 4 r = Obj[3].geoLock0", "none"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
}

// The zoom terms from the row's own 40-degree field of view, the screen
// distance, the render-camera test and the GeoH counts and centre.
TEST_F(ObjThingTest, ZoomTermsScreenDistanceAndCounts) {
  KeyCameraAt40Degrees();
  scene.SetDouble(60 / 57.29577951308232, A_OBJ, 0, ObjF::ZoomSquashFov);
  scene.SetDouble(0.5, A_OBJ, 0, ObjF::ZoomSquashSlope);
  scene.SetDouble(0.02, A_OBJ, 0, ObjF::Distortion);
  scene.SetDouble(10, A_OBJ, 0, ObjF::WorldSize);
  const double s = 1 / std::tan(M_PI / 9), z = std::tan(M_PI / 6);
  const struct {
    const char* script;
    double value;
  } cases[] = {
      {"r = Obj[1].vertScale", (0.5 * (1 / z - s) + s) * z},
      {"r = Obj[1].zoomQuadratic", 0.02 / (s * s)},
      {"Obj[1].pscnSDist = 5 r = Obj[2].pscnDistance", 5},
      {"Obj[1].pscnSDist = -2 r = Obj[2].pscnDistance", 20},
  };
  for (const auto& c : cases) {
    auto run = Run(std::string("frame = 0 ") + c.script);
    EXPECT_EQ(Reports(*run), "") << c.script;
    EXPECT_NEAR(run->interp.GetGlobal("r")->Evaluate()->ToDouble(), c.value, 1e-12) << c.script;
  }
  scene.SetString("/plates/empty_shot_3.jpg", A_SHOT, 0, ShotF::Name);
  Expect("r = (Obj[1].isRenderCamera Obj[2].isRenderCamera Obj[4].isRenderCamera)", "100");
  const float w = 0.5f;
  for (int k = 0; k < 3; ++k) scene.Set(DT_FLOAT, &w, 4, A_OBJ, 2, ObjF::GeoHWeights, k);
  Expect("r = (Obj[3].geoVertexWeightCount Obj[2].geoVertexWeightCount Obj[3].geoDontTrackCount)", "300");
  Expect("frame = 0 r = Obj[3].geoCOG", "{0,0,0}");
  // A mesh scaled by 2 in x: the centre is given in its own units.
  const int mesh = CreateMesh(&scene);
  const Vector vertices[2] = {{1, 2, 3}, {3, 4, 5}}, scale{2, 1, 1};
  for (int k = 0; k < 2; ++k) scene.Set(DT_VECTOR, &vertices[k], sizeof(Vector), A_MESH, mesh, MeshF::Vertices, k);
  scene.Set(DT_VECTOR, &scale, sizeof scale, A_MESH, mesh, MeshF::Scale);
  scene.SetInt(2, A_MESH, mesh, MeshF::Parent);
  scene.AddParentedMesh(ObjRef{2}, mesh);
  scene.NewList(DT_FLOAT, nullptr, 4, A_OBJ, 2, ObjF::GeoHWeights);
  Expect("frame = 0 axisMode = 0 r = Obj[3].geoCOG", "{2,3,4}");
}

// At a negative frame the per-frame names other than the pose and the
// field of view give nothing.
TEST_F(ObjThingTest, PerFrameNamesAtANegativeFrameGiveNothing) {
  const char* names[] = {"X", "seedpan", "solvepos", "orient", "zuptrans", "softLocked", "geoKeyFrame", "geoLocked1", "geoActualW", "vertScale",
                         "zoomQuadratic", "lensparam1", "pscnDistance", "geoCOG"};
  for (const char* name : names) Expect((std::string("frame = -1 r = Obj[2].") + name).c_str(), "none");
  Expect("frame = -1 r = (Obj[2].valid Obj[2].fov)", "045");
}

// Check lines: their writes, the immediate delete, and an object for a line
// that no longer exists.
TEST_F(ObjThingTest, CheckLinesAreWrittenAndDeletedAtOnce) {
  const struct {
    const char* script;
    const char* value;
    const char* report;
  } cases[] = {
      {"a = new Obj[2].line a.type = 2.6 a.ending = Point(0.5, -0.5) r = (a.type a.ending a.beginning)",
       "3{0.5,-0.5}{-0.2,0.5}", ""},
      {"a = new Obj[2].line r = a.beginning a.beginning = 4", "{-0.2,0.5}",
       "No such attribute\nCan't assign to this object\n"},
      {"a = new Obj[2].line r = a.colour", "none", "No such attribute\n"},
      {"a = new Obj[2].line b = new Obj[2].line b.type = 7 delete a r = (#Obj[2].line Obj[2].line[1].type)", "17", ""},
      {"a = new Obj[2].line b = new Obj[2].line delete a r = b.type", "none", "object index out of range\n"},
      {"a = new Obj[2].line b = new Obj[2].line delete a r = Obj[2].line[1].type b.type = 4", "0",
       "object index out of range\nCan't assign to this object\n"},
  };
  for (const auto& c : cases) {
    scene.NewList(DT_POINT, nullptr, sizeof(Point), A_OBJ, 1, ObjF::CheckPoints);
    scene.NewList(DT_INT, nullptr, 4, A_OBJ, 1, ObjF::CheckWords);
    Expect(c.script, c.value, c.report);
  }
  // An odd entry left over counts no line.
  scene.NewList(DT_POINT, nullptr, sizeof(Point), A_OBJ, 1, ObjF::CheckPoints);
  for (int k = 0; k < 3; ++k) {
    const Point p{0.1 * k, 0};
    scene.Set(DT_POINT, &p, sizeof p, A_OBJ, 1, ObjF::CheckPoints, k);
  }
  Expect("r = #Obj[2].line", "1");
}

}  // namespace
