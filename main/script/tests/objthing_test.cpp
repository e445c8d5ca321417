// A camera's or moving object's script object: the objects it leads to and
// what it says of its row.
#include <gtest/gtest.h>

#include <cmath>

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
  scene.SetObjSeedFOV(ObjRef{0}, 0, 2, 40 / 57.29577951308232);
  scene.InterpolateObjFOV(ObjRef{0}, 1, 0);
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

}  // namespace
