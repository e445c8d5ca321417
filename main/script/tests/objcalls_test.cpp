// A camera's or moving object's member functions from a script: copies,
// the GeoH vertex list, lens parameters, the anamorphic compensation and
// the automatic coordinate assignment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "geoh/geohrig.h"
#include "geoh/geohweights.h"
#include "mesh/data/meshrow.h"
#include "panels/rotomember.h"
#include "roto/tests/rotohelp.h"
#include "script/rotopick.h"
#include "script/sceneservices.h"
#include "script/tests/scenescript.h"

namespace {

// Row 0 the camera "c0" on a 10-frame shot, row 1 an object "o1" it hosts
// with one tracker.
class ObjCallsTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    scene.NewObject(1);
    scene.SetString("c0", A_OBJ, 0, ObjF::Name);
    scene.SetString("o1", A_OBJ, 1, ObjF::Name);
    scene.SetShotFrameCount(0, 10);
    scene.CreateTracker(1);
  }
  void Expect(const std::string& script, const std::string& value, const std::string& report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
  std::string Weights(int row) {
    std::string out;
    const int n = scene.GetSafeCount(A_OBJ, row, ObjF::GeoHVertices);
    const int k = scene.GetSafeCount(A_OBJ, row, ObjF::GeoHWeights);
    for (int i = 0; i < n; ++i) {
      char buf[64];
      float w = -1;
      if (i < k) scene.Get(DT_FLOAT, &w, sizeof w, A_OBJ, row, ObjF::GeoHWeights, i);
      std::snprintf(buf, sizeof buf, "%d:%g ", scene.GetInt(A_OBJ, row, ObjF::GeoHVertices, i), w);
      out += buf;
    }
    return out;
  }
};

TEST_F(ObjCallsTest, ClonesAreMovingObjectsOnly) {
  Expect("r = 1 c = Obj[1].Clone(0)", "1", "Call, but not a function, or no member functions\n");
  Expect("n = #Obj c = Obj[2].Clone(0) r = (#Obj - n)", "1");
  Expect("c = Obj[3] r = c.nm", "o1Clone");
  Expect("c = Obj[3] r = #c.trk", "1");
  Expect("r = #Obj[3].trk", "1");
  Expect("c = Obj[3] r = (c.shot == Obj[2].shot)", "1");
  Expect("r = #Obj[2].trk", "1");
  EXPECT_EQ(scene.GetSafeCount(A_TRACKER), 2);
  // The copy has its own unique id.
  ASSERT_EQ(scene.GetSafeType(A_OBJ, 2, ObjF::UniqueId), DT_LONG);
  int64_t a = 0, b = 0;
  scene.Get(DT_LONG, &a, sizeof a, A_OBJ, 1, ObjF::UniqueId);
  scene.Get(DT_LONG, &b, sizeof b, A_OBJ, 2, ObjF::UniqueId);
  EXPECT_NE(a, b);
}

// A GeoH child comes along with "Clone" and not with "CloneAlone".
TEST_F(ObjCallsTest, CloneTakesTheGeoHChildren) {
  const ObjRef child = scene.NewObject(1);
  ASSERT_TRUE(scene.SetGeoHParent(child, ObjRef{1}));
  Expect("n = #Obj c = Obj[2].CloneAlone(0) r = (#Obj - n)", "1");
  Expect("n = #Obj c = Obj[2].Clone(0) r = (#Obj - n)", "2");
  const int copy = scene.GetSafeCount(A_OBJ) - 2, childCopy = copy + 1;
  int64_t id = 0, parent = 0;
  scene.Get(DT_LONG, &id, sizeof id, A_OBJ, copy, ObjF::UniqueId);
  scene.Get(DT_LONG, &parent, sizeof parent, A_OBJ, childCopy, ObjF::GeoHParent);
  EXPECT_EQ(parent, id);
}

// The weight list is empty (all weigh 1) or runs beside the vertex list.
TEST_F(ObjCallsTest, VertexWeightsKeepTheirListsParallel) {
  Run("Obj[2].GeoSetVertexWeight(2, 1) Obj[2].GeoSetVertexWeight(9, 0.3)");
  EXPECT_EQ(Weights(1), "1:-1 8:-1 ");
  Expect("r = (Obj[2].GeoVertexWeight(2) Obj[2].GeoVertexWeight(9) Obj[2].GeoVertexWeight(3))", "110");
  // Starting the weights keeps the vertices listed before at 1.
  Run("Obj[2].GeoSetVertexWeight(5, 0.5, 1)");
  EXPECT_EQ(Weights(1), "1:1 4:0.5 8:1 ");
  Run("Obj[2].GeoSetVertexWeight(5, 2) Obj[2].GeoSetVertexWeight(1, -3) Obj[2].GeoSetVertexWeight(9, 0)");
  EXPECT_EQ(Weights(1), "1:1 4:1 ");
  Expect("r = 1 Obj[2].GeoSetVertexWeight(5)", "1", "Call, but not a function, or no member functions\n");
  // Vertex numbers start at 1; one past the int range is below it too.
  Expect("r = 1 Obj[2].GeoSetVertexWeight(0, 1)", "1", "vertex numbers start at 1\n");
  Expect("r = 1 Obj[2].GeoSetVertexWeight(-1e12, 1)", "1", "vertex numbers start at 1\n");
  Expect("r = Obj[2].GeoVertexWeight(-1e12)", "0");
  EXPECT_EQ(Weights(1), "1:1 4:1 ");
  // A scene whose list holds vertex -1 (no vertex) still has no vertex 0.
  const int none = -1;
  const float half = 0.5f;
  scene.Insert(1, A_OBJ, 1, ObjF::GeoHVertices, 0);
  scene.Set(DT_INT, &none, sizeof none, A_OBJ, 1, ObjF::GeoHVertices, 0);
  scene.Insert(1, A_OBJ, 1, ObjF::GeoHWeights, 0);
  scene.Set(DT_FLOAT, &half, sizeof half, A_OBJ, 1, ObjF::GeoHWeights, 0);
  ASSERT_EQ(Weights(1), "-1:0.5 1:1 4:1 ");
  Expect("r = Obj[2].GeoVertexWeight(0)", "0");
  Run("Obj[2].GeoClearVertices(0)");
  EXPECT_EQ(Weights(1), "");
}

TEST_F(ObjCallsTest, LensParametersAreNumberedByTheType) {
  const struct {
    const char* script;
    const char* value;
    const char* report;
  } cases[] = {
      {"r = Obj[2].LensNParam()", "0", ""},
      {"r = 1 Obj[2].LensParam(1)", "1", "Bad parameter number\n"},
      {"Obj[2].lenstype = 3 r = Obj[2].LensNParam()", "23", ""},
      {"Obj[2].lenstype = 3 r = 1 Obj[2].LensParam(24)", "1", "Bad parameter number\n"},
      {"Obj[2].lenstype = 3 frame = 2 Obj[2].LensSetParam(23, 0.25) r = (Obj[2].LensParam(23) "
       "Obj[2].LensParamIsKeyed(23) Obj[2].LensParamNumKeys(23))",
       "0.2511", ""},
      {"Obj[2].lenstype = 3 frame = 2 Obj[2].LensSetParam(2, 0.25) frame = 5 Obj[2].LensSetParam(2, 0.5) frame = 2 "
       "Obj[2].LensSetKeyed(2, -1) r = Obj[2].LensParamNumKeys(2)",
       "0", ""},
      {"Obj[2].lenstype = 3 Obj[2].LensSetParamMode(4, 2) r = (Obj[2].LensParamMode(4) Obj[2].lensmode4)", "22", ""},
      {"Obj[2].lenstype = 3 r = (Obj[2].LensParamName(1) == \"\")", "0", ""},
      {"r = 1 Obj[2].lensmode0 = 1", "1", "Bad parameter number\nCan't assign to this object\n"},
  };
  for (const auto& c : cases) {
    scene.SetObjAdvLensType(ObjRef{1}, 1);
    Expect(c.script, c.value, c.report);
  }
}

// A frame's compensator stretches the camera-space height of points past
// the depth limit, max(3 x 2, near 10), by (z - 2) / z, and undoes it.
TEST_F(ObjCallsTest, AnamorphicCompensationAtAFrame) {
  // The camera at the origin with the internal axes as its own.
  OldTransformKey pose{};
  pose.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  pose.state = 2;
  pose.keyTypes = 63;
  scene.SetObjPose(ObjRef{0}, 3, &pose, kPathSeed);
  scene.SetObjAnamorphicDistanceKey(ObjRef{0}, 0, 2);
  scene.SetDouble(10, A_SCENE, ScnF::PerspNear);
  Expect("frame = 3 axisMode = 0 c = Obj[1].ADFrameCompensator() p = c.Compensate(Vector(0, 1, -20)) "
         "r = (p c.Decompensate(p) c.Compensate(Vector(0, 1, -5)))",
         "{0,1.1,-20}{0,1,-20}{0,1,-5}");
  // The per-point members use the scene's own adjustment, which scales by
  // z / (z - 2), the compensator's inverse, and undo each other.
  Expect("frame = 3 axisMode = 0 p = Obj[1].ADCompensate(Vector(0, 1.1, -20)) r = (p Obj[1].ADDecompensate(p))",
         "{0,1,-20}{0,1.1,-20}");
  Expect("r = 1 c = Obj[1].ADFrameCompensator(3)", "1", "optional arg must be a mesh or moving object\n");
  Expect("r = 1 c = Obj[1].ADFrameCompensator() c.Compensate(3)", "1",
         "Call, but not a function, or no member functions\n");
  // A mesh's own coordinates: its scale first when asked for; a far mesh
  // moves nothing.
  Expect("frame = 3 axisMode = 0 m = new Mesh c = Obj[1].ADFrameCompensator(m, 0) r = c.Compensate(Vector(0, 1, -20))",
         "{0,1.1,-20}");
  const Vector twice{2, 2, 2};
  scene.Set(DT_VECTOR, &twice, sizeof twice, A_MESH, 0, MeshF::Scale);
  Expect("frame = 3 axisMode = 0 c = Obj[1].ADFrameCompensator(Mesh[1]) r = c.Compensate(Vector(0, 0.5, -10))",
         "{0,0.55,-10}");
  scene.SetInt(1, A_MESH, 0, MeshF::IsFar);
  Expect("frame = 3 axisMode = 0 c = Obj[1].ADFrameCompensator(Mesh[1], 1) r = c.Compensate(Vector(0, 1, -20))",
         "{0,1,-20}");
  // Without a distance nothing moves.
  scene.DeleteObjAnamorphicDistanceKeys(ObjRef{0}, 0, 8);
  Expect("frame = 3 c = Obj[1].ADFrameCompensator() r = c.Compensate(Vector(0, 1, -20))", "{0,1,-20}");
}

// Picture sizes are bounded before anything is allocated.
TEST_F(ObjCallsTest, UnwrapSizesAreBounded) {
  char path[] = "/tmp/unwrapXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string file = std::string("\"") + path + "\"";
  Expect("r = 1 Obj[2].Unwrap(" + file + ", 0, 10)", "1", "Unwrap sizes must be 1 to 32768\n");
  Expect("r = 1 Obj[2].Unwrap(" + file + ", 10, 1e9)", "1", "Unwrap sizes must be 1 to 32768\n");
  Expect("r = 1 Obj[2].Unwrap(" + file + ", 32769, 1)", "1", "Unwrap sizes must be 1 to 32768\n");
  Expect("r = 1 Obj[2].Unwrap(" + file + ", 1, 32769)", "1", "Unwrap sizes must be 1 to 32768\n");
  Expect("r = Obj[2].Unwrap(" + file + ", 32768, 1)", "0");  // the largest side passes the check
  // No GeoH mesh: nothing written.
  Expect("r = Obj[2].Unwrap(" + file + ", 16, 16)", "0");
  unlink(path);
}

std::string filtered;

// The filters run through the program's hooks: the shot's range without
// arguments, the two frames with them, any other count is no member.
TEST_F(ObjCallsTest, FiltersAndPassThroughs) {
  const SceneScriptServices saved = TheSceneScriptServices();
  SceneScriptServices services = saved;
  filtered.clear();
  services.filterObjPath = [](QilI*, int o, int which, int first, int last) {
    filtered += "path " + std::to_string(o) + " " + std::to_string(which) + " " + std::to_string(first) + "-" +
                std::to_string(last) + ";";
  };
  services.filterObjDistance = [](QilI*, int o, int which, int first, int last) {
    filtered += "distance " + std::to_string(o) + " " + std::to_string(which) + " " + std::to_string(first) + "-" +
                std::to_string(last) + ";";
  };
  InstallSceneScriptServices(services);
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(9, A_SHOT, 0, ShotF::Stop);
  Run("Obj[2].FilterSeedPath() Obj[2].FilterSolvePath(2, 5) Obj[1].FilterSolveDistance() Obj[2].FilterSeedDistance(1, 3)");
  EXPECT_EQ(filtered, "path 1 1 0-9;path 1 0 2-5;distance 0 0 0-9;distance 1 1 1-3;");
  Expect("r = 1 Obj[2].FilterSeedPath(3)", "1", "Call, but not a function, or no member functions\n");
  InstallSceneScriptServices(saved);
  const int zwt = scene.zwtUpdateSwitch;
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"r = Obj[2].insideSplines(Point(0, 0))", "-2"},
      // Nothing solved: nothing to take back.
      {"r = (Obj[2].Unsolve(5, 0, 0, 3, 6) == \"\")", "1"},
      {"r = Obj[2].GeoHTrack(0)", "0"},
      {"Obj[2].UpdateZWT() r = 1", "1"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
  EXPECT_EQ(scene.zwtUpdateSwitch, zwt);
}

// "insideSplines" answers the object whose topmost roto layer of the
// object's shot holds the point, -2 where none does, through the hook the
// application installs.
TEST_F(ObjCallsTest, InsideSplinesAnswersTheRotoLayersObject) {
  SetRotoObjectAtPointHook(RotoObjectAtPoint);
  scene.SetDouble(1.0, A_SHOT, 0, ShotF::ImageAspect);
  while (scene.GetSafeCount(A_SHOT, 0, ShotF::Splines) > 0)
    scene.DeleteSpline(scene.GetInt(A_SHOT, 0, ShotF::Splines, 0));
  Expect("r = Obj[2].insideSplines(Point(0.5, 0.5))", "-2");  // no roto at all
  AddRotoSpline(scene, 0, {{-1, -1}, {0, -1}, {0, 0}, {-1, 0}});
  AddRotoSpline(scene, 1, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"r = Obj[2].insideSplines(Point(0.5, 0.5))", "1"},
      {"r = Obj[1].insideSplines(Point(0.5, 0.5))", "1"},  // the layer's object, asked of any
      {"r = Obj[2].insideSplines(Point(-0.5, -0.5))", "0"},
      {"r = Obj[2].insideSplines(Point(0.5, -0.5))", "-2"},  // outside both
  };
  for (const auto& c : cases) Expect(c.script, c.value);
  SetRotoObjectAtPointHook(nullptr);
}

// "AutoPlace" runs the automatic coordinate assignment on its object over
// a phase of its own; its refusals reach the script's report.
TEST_F(ObjCallsTest, AutoPlaceRunsTheAssignmentOnItsObject) {
  scene.mainWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
  auto run = Run("Obj[1].AutoPlace(0) Obj[2].AutoPlace(1)");
  scene.mainWindow = nullptr;
  EXPECT_EQ(Reports(*run), "No solved non-far trackers\nOnly permitted for cameras\n");
}

// Points through the lens: unchanged without distortion, and back again
// with it; the image boxes and the distortion copy's refusals.
TEST_F(ObjCallsTest, PointsThroughTheLens) {
  scene.SetDouble(4.0 / 3, A_SHOT, 0, ShotF::ImageAspect);
  Expect("frame = 2 r = Obj[2].LensApply(Point(0.5, -0.25))", "{0.5,-0.25}");
  scene.SetDouble(0.2, A_OBJ, 1, ObjF::Distortion);
  auto run = Run("frame = 2 Obj[2].fov = 40 p = Point(0.5, -0.25) d = Obj[2].LensApply(p) r = Obj[2].LensRemove(d)");
  EXPECT_EQ(Reports(*run), "");
  double moved[2], back[2];
  run->interp.GetGlobal("d")->Evaluate()->GetComponents(moved);
  run->interp.GetGlobal("r")->Evaluate()->GetComponents(back);
  EXPECT_GT(std::fabs(moved[0] - 0.5), 1e-3);
  EXPECT_NEAR(back[0], 0.5, 1e-9);
  EXPECT_NEAR(back[1], -0.25, 1e-9);
  Expect("frame = 2 b = Obj[2].LensImageDomain() r = #b", "2");
  Expect("frame = 2 b = Obj[2].LensImageRange([0, -3, 1], [Point(-0.5, -0.5), Point(0.5, 0.5)]) r = #b", "2");
  Expect("r = 1 Obj[2].LensImageDomain([1], [Point(0, 0), 3])", "1", "bboxIn must be a list of two points\n");
  Expect("r = 1 Obj[2].LensCopyShotDistortion(3)", "1", "Bad parameter type\n");
  scene.SetInt(4, A_SHOT, 0, ShotF::PreLensType);
  Expect("r = 1 Obj[2].LensCopyShotDistortion(Obj[1])", "1", "Camera and shot must have same lens type!\n");
}

}  // namespace

namespace {

// A GeoH root R with a child B and a triangle parented to R.
class ObjGeoHCallsTest : public ObjCallsTest {
 protected:
  void SetUp() override {
    ObjCallsTest::SetUp();
    r = CreateGeoHObject(&scene, 0, 0, ObjRef{-1}, -1, 0);
    b = CreateGeoHObject(&scene, 0, 0, r, -1, 0);
    const Transform pivot{{1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0}};
    scene.SetGeoHPivot(b, pivot);
    mesh = CreateMesh(&scene);
    const Vector v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i) scene.Set(DT_VECTOR, &v[i], sizeof v[i], A_MESH, mesh, MeshF::Vertices, i);
    const Face f{7, {0, 1, 2}};
    scene.Set(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, 0);
    SetMeshParent(&scene, mesh, r.row);
  }
  std::string Obj(ObjRef o) { return "Obj[" + std::to_string(o.row + 1) + "]"; }
  ObjRef r, b;
  int mesh = -1;
};

TEST_F(ObjGeoHCallsTest, MakeRootAnswersWhetherItWasDone) {
  Expect("r = " + Obj(b) + ".GeoMakeRoot()", "1");
  EXPECT_EQ(scene.GetGeoHParentRow(r), b.row);
  EXPECT_EQ(scene.GetInt(A_MESH, mesh, MeshF::Parent), b.row);
  // With the new root locked the way back is refused whole.
  scene.SetInt(1, A_OBJ, b.row, ObjF::GeoHLock);
  Expect("r = " + Obj(r) + ".GeoMakeRoot()", "0");
  EXPECT_EQ(scene.GetGeoHParentRow(r), b.row);
}

TEST_F(ObjGeoHCallsTest, ExpandWeightsGrowsFullWeightsOverTheSurface) {
  const uint8_t mask[3] = {1, 0, 0};
  const float w[3] = {1, 0, 0};
  SetGeoHVertexWeights(&scene, b, mesh, mask, w);
  // Vertices 1 and 2 lie one unit along an edge from vertex 0.
  Expect("r = 1 " + Obj(b) + ".GeoExpandWeights(4)", "1");
  EXPECT_EQ(Weights(b.row), "0:1 1:0.75 2:0.75 ");
  Expect("r = 1 " + Obj(b) + ".GeoExpandWeights(0)", "1", "the expansion radius must be a positive number\n");
  EXPECT_EQ(Weights(b.row), "0:1 1:0.75 2:0.75 ");
}

TEST_F(ObjGeoHCallsTest, AutoWeightWeighsTheRigOfTheObjectsMesh) {
  // Every vertex lies nearer the root's bone than B's end point.
  Expect("r = 1 " + Obj(b) + ".GeoAutoWeight(0.4)", "1");
  EXPECT_EQ(Weights(r.row), "0:1 1:1 2:1 ");
  EXPECT_EQ(Weights(b.row), "");
  Expect("r = 1 Obj[2].GeoAutoWeight(1)", "1") ;  // no mesh: nothing
}

}  // namespace
