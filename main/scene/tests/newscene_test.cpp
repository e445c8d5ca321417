// A new scene: the documented defaults of its tables, its first camera and
// shot, the run-time state, and a save and reopen through the scene file.
#include "scene/master.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "roto/access/rotoaccess.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "scene/tests/scenefixture.h"

namespace {

// One documented default: a value at a path, or an empty slot.
struct Default {
  // The label put into the failure trace. It takes no part in the lookup.
  const char* what;
  // Indexes from the root down, with -1 for unused levels. For example {1, 0, 11, 9} is table 1,
  // row 0, field 11, element 9, while {0, 27, -1, -1} stops at field 27 of row-less table 0.
  int path[4];
  int type;        // DT_INT, DT_DBL, DT_STR, DT_NOD, DT_LIS, DT_NUL (empty slot)
  // Integers are kept here as doubles as well and cast back before the comparison, which is exact
  // for the small values in the table.
  double number;   // DT_INT / DT_DBL
  const char* text;
  int count;       // DT_NOD / DT_LIS: children or elements
};

// Used for an expected value that is compared exactly, so it needs every digit a double can hold.
constexpr double kPi = 3.14159265358979323846;

// Values that do not depend on the preferences (there are none in a test).
const Default kDefaults[] = {
    {"next tracker number", {0, 0, -1, -1}, DT_INT, 1, nullptr, 0},
    {"selected kind", {0, 2, -1, -1}, DT_INT, -1, nullptr, 0},
    {"selected row", {0, 3, -1, -1}, DT_INT, -1, nullptr, 0},
    {"empty slot 5", {0, 5, -1, -1}, DT_NUL, 0, nullptr, 0},
    {"active object", {0, 6, -1, -1}, DT_INT, 0, nullptr, 0},
    {"export file", {0, 8, -1, -1}, DT_STR, 0, "", 0},
    {"selected spline", {0, 10, -1, -1}, DT_INT, -1, nullptr, 0},
    {"edit mesh", {0, 12, -1, -1}, DT_INT, -1, nullptr, 0},
    {"writer version", {0, 13, -1, -1}, DT_DBL, 2025.02, nullptr, 0},
    {"hold mode", {0, 27, -1, -1}, DT_INT, 2, nullptr, 0},
    {"hold all trackers", {0, 28, -1, -1}, DT_INT, 1, nullptr, 0},
    {"hold all transitions", {0, 29, -1, -1}, DT_INT, 1, nullptr, 0},
    {"hold minimum length", {0, 30, -1, -1}, DT_INT, 6, nullptr, 0},
    {"hold far overlap", {0, 31, -1, -1}, DT_INT, 3, nullptr, 0},
    {"hold combine far", {0, 32, -1, -1}, DT_INT, 0, nullptr, 0},
    {"hold fraction", {0, 33, -1, -1}, DT_DBL, 0.3, nullptr, 0},
    {"key selections", {0, 34, -1, -1}, DT_NOD, 0, nullptr, 0},
    {"scene info", {0, 35, -1, -1}, DT_STR, 0, "[[QUILLMERE_SCENE_INFO]]: ", 0},
    {"kept empty 38", {0, 38, -1, -1}, DT_NOD, 0, nullptr, 0},
    {"roto changes (the camera's spline)", {0, 39, -1, -1}, DT_INT, 1, nullptr, 0},
    {"layout name", {0, 42, -1, -1}, DT_STR, 0, "Quad", 0},
    {"empty slot 43", {0, 43, -1, -1}, DT_NUL, 0, nullptr, 0},
    {"empty slot 53", {0, 53, -1, -1}, DT_NUL, 0, nullptr, 0},
    {"run textures", {0, 62, -1, -1}, DT_INT, 0, nullptr, 0},
    {"multi-selection", {0, 63, -1, -1}, DT_LIS, 0, nullptr, 0},
    {"empty slot 64", {0, 64, -1, -1}, DT_NUL, 0, nullptr, 0},
    {"play start at save", {0, 66, -1, -1}, DT_INT, -1, nullptr, 0},
    {"play end at save", {0, 67, -1, -1}, DT_INT, -1, nullptr, 0},
    {"view state", {0, 75, -1, -1}, DT_INT, 9, nullptr, 0},
    {"planar edit value", {0, 79, -1, -1}, DT_INT, -1, nullptr, 0},
    {"next note number", {0, 80, -1, -1}, DT_INT, 1, nullptr, 0},
    {"geo direction", {0, 82, -1, -1}, DT_INT, 0, nullptr, 0},
    {"cleanup stored", {0, 93, -1, -1}, DT_INT, 1, nullptr, 0},
    {"mesh dedupe mode", {0, 96, -1, -1}, DT_INT, -1, nullptr, 0},
    {"old view settings", {0, 97, -1, -1}, DT_NOD, 0, nullptr, 0},
    {"frame at save", {0, 98, -1, -1}, DT_INT, -1, nullptr, 0},
    {"texts are UTF-8", {0, 107, -1, -1}, DT_INT, 1, nullptr, 0},
    {"last saved file", {0, 106, -1, -1}, DT_STR, 0, "", 0},
    {"JSON presets", {0, 110, -1, -1}, DT_STR, 0, "", 0},
    {"render template", {0, 112, -1, -1}, DT_STR, 0, "", 0},
    {"render garbage", {0, 113, -1, -1}, DT_INT, 0, nullptr, 0},
    {"batch source", {0, 114, -1, -1}, DT_STR, 0, "", 0},
    // The first shot.
    {"shot name", {1, 0, 0, -1}, DT_STR, 0, "", 0},
    {"shot aspect", {1, 0, 1, -1}, DT_DBL, 16.0 / 9, nullptr, 0},
    {"shot padded aspect", {1, 0, 34, -1}, DT_DBL, 16.0 / 9, nullptr, 0},
    {"shot reference aspect", {1, 0, 35, -1}, DT_DBL, 16.0 / 9, nullptr, 0},
    {"shot start", {1, 0, 2, -1}, DT_INT, 0, nullptr, 0},
    {"shot stop", {1, 0, 3, -1}, DT_INT, 9, nullptr, 0},
    {"shot frame count", {1, 0, 68, -1}, DT_INT, 10, nullptr, 0},
    {"shot rate", {1, 0, 4, -1}, DT_DBL, 30.0, nullptr, 0},
    {"shot queue length", {1, 0, 5, -1}, DT_INT, 10, nullptr, 0},
    {"shot hi-rez factor", {1, 0, 7, -1}, DT_INT, 4, nullptr, 0},
    {"shot store format", {1, 0, 77, -1}, DT_INT, -1, nullptr, 0},
    {"shot squeeze", {1, 0, 15, -1}, DT_DBL, 1.0, nullptr, 0},
    {"detector big blip size", {1, 0, 11, 0}, DT_INT, 7, nullptr, 0},
    {"detector empty 2", {1, 0, 11, 2}, DT_NUL, 0, nullptr, 0},
    {"detector small density", {1, 0, 11, 9}, DT_DBL, 0.002, nullptr, 0},
    {"detector fine", {1, 0, 11, 6}, DT_DBL, 0.002777777777777778, nullptr, 0},
    {"edge threshold", {1, 0, 11, 11}, DT_DBL, 0.024414807580797754, nullptr, 0},
    {"edge saturated", {1, 0, 11, 20}, DT_DBL, 0.24414807580797754, nullptr, 0},
    {"edge curvature", {1, 0, 11, 18}, DT_DBL, 33.75, nullptr, 0},
    {"stabilize mode", {1, 0, 45, -1}, DT_INT, 0, nullptr, 0},
    {"max scale", {1, 0, 47, -1}, DT_DBL, 2.0, nullptr, 0},
    {"out h res", {1, 0, 52, -1}, DT_INT, 1920, nullptr, 0},
    {"out v res", {1, 0, 53, -1}, DT_INT, 1080, nullptr, 0},
    {"frequency keys", {1, 0, 46, -1}, DT_LIS, 0, nullptr, 1},
    {"stabilize actual", {1, 0, 56, -1}, DT_LIS, 0, nullptr, 0},
    {"dominance", {1, 0, 83, -1}, DT_INT, 1, nullptr, 0},
    {"pre-lens type", {1, 0, 120, -1}, DT_INT, 1, nullptr, 0},
    {"geo channel", {1, 0, 115, -1}, DT_INT, 4, nullptr, 0},
    {"decimate", {1, 0, 122, -1}, DT_INT, 1, nullptr, 0},
    {"blip row", {7, 0, -1, -1}, DT_NOD, 0, nullptr, 0},
    // The first camera.
    {"camera name", {3, 0, 0, -1}, DT_STR, 0, "Camera01", 0},
    {"camera host", {3, 0, 1, -1}, DT_INT, 0, nullptr, 0},
    {"camera shot", {3, 0, 2, -1}, DT_INT, 0, nullptr, 0},
    {"camera show", {3, 0, 3, -1}, DT_INT, 1, nullptr, 0},
    {"lens mode", {3, 0, 11, -1}, DT_INT, 1, nullptr, 0},
    {"advanced lens type", {3, 0, 138, -1}, DT_INT, 1, nullptr, 0},
    {"eccentricity", {3, 0, 120, -1}, DT_DBL, 1.0, nullptr, 0},
    {"zoom squash fov", {3, 0, 121, -1}, DT_DBL, kPi / 3, nullptr, 0},
    {"transition frames", {3, 0, 17, -1}, DT_INT, 3, nullptr, 0},
    {"solve end", {3, 0, 23, -1}, DT_INT, 30, nullptr, 0},
    {"min track length", {3, 0, 27, 0}, DT_INT, 12, nullptr, 0},
    {"max tracker count", {3, 0, 27, 1}, DT_INT, 120, nullptr, 0},
    {"finalize filter", {3, 0, 31, -1}, DT_INT, 7, nullptr, 0},
    {"check length", {3, 0, 40, -1}, DT_DBL, 10.0, nullptr, 0},
    {"stereo partner", {3, 0, 51, -1}, DT_INT, -1, nullptr, 0},
    {"no field 25", {3, 0, 25, -1}, DT_NUL, 0, nullptr, 0},
    {"no field 37", {3, 0, 37, -1}, DT_NUL, 0, nullptr, 0},
    {"distance weight keys", {3, 0, 52, -1}, DT_LIS, 0, nullptr, 1},
    {"geoh 114", {3, 0, 114, -1}, DT_INT, 2, nullptr, 0},
    {"geoh 71", {3, 0, 71, -1}, DT_DBL, -2.0943951023931953, nullptr, 0},
    {"anamorphic mode", {3, 0, 269, -1}, DT_INT, 0, nullptr, 0},
    {"focus", {3, 0, 270, -1}, DT_LIS, 0, nullptr, 0},
    {"spline of the camera", {8, 0, 1, -1}, DT_INT, 0, nullptr, 0},
};

// Each test gets its own scene, made by NewScene in SetUp, so a test may change it freely. No
// preset store is created here, which is why the defaults can be written down as fixed numbers.
class NewSceneTest : public ::testing::Test {
protected:
  // The shots' images and the camera's spline as start-up installs them.
  NewSceneTest() : scene(1) {
    // Both installs are done in the constructor because SetUp calls NewScene right after it. The
    // two null entries leave out the choice of a room and the loading of window states, and only
    // the step that makes the camera's spline is given.
    InstallShotImages(kShotImagesOfShots);
    InstallNewScene({nullptr, nullptr, MakeCameraSpline});
  }
  void SetUp() override { cam = NewScene(&scene); }
  QilI scene;
  ObjRef cam;
};

TEST_F(NewSceneTest, TablesHoldTheDocumentedDefaults) {
  for (const Default& d : kDefaults) {
    SCOPED_TRACE(d.what);
    const int* p = d.path;
    int type = scene.GetSafeType(p[0], p[1], p[2], p[3]);
    // The assertion leaves the test on a wrong type, so the typed reads below run only on a slot
    // of the kind they expect. It also means that rows after the first wrong type are not checked
    // in that run.
    ASSERT_EQ(type, d.type);
    switch (d.type) {
      case DT_INT:
        EXPECT_EQ(scene.GetInt(p[0], p[1], p[2], p[3]), static_cast<int>(d.number));
        break;
      case DT_DBL:
        // The comparison has no tolerance. A default that is computed in another way, and so
        // differs in the last bit, fails here.
        EXPECT_EQ(scene.GetDouble(p[0], p[1], p[2], p[3]), d.number);
        break;
      case DT_STR: {
        Str s;
        scene.GetString(&s, p[0], p[1], p[2], p[3]);
        EXPECT_STREQ(s.Text(), d.text);
        break;
      }
      // For nodes and lists only the number of entries is compared. DT_NUL has no case of its own,
      // since the type check above already says all there is to say about an empty slot.
      case DT_NOD:
      case DT_LIS:
        EXPECT_EQ(scene.GetCount(p[0], p[1], p[2], p[3]), d.count);
        break;
    }
  }
}

TEST_F(NewSceneTest, RootAndTableShapes) {
  // An index of -1 addresses the root itself, so this counts the tables.
  EXPECT_EQ(scene.GetCount(-1), kRootTableCount);
  EXPECT_EQ(scene.GetCount(A_SCENE), 115);
  // Only 5, 43-53 and 64 stay empty in table 0.
  for (int f = 0; f < 115; ++f) {
    bool empty = f == 5 || (f >= 43 && f <= 53) || f == 64;
    // Comparing the two truth values checks both directions: the 13 listed slots must be empty,
    // and each of the other 102 must hold something. A field given a default later has to be taken
    // out of the condition above.
    EXPECT_EQ(scene.GetSafeType(A_SCENE, f) == DT_NUL, empty) << "field " << f;
  }
  // One shot, one camera and the camera's spline with a single vertex make up the new scene. The
  // tables in the loop below start with no rows.
  EXPECT_EQ(scene.GetCount(A_SHOT), 1);
  EXPECT_EQ(scene.GetCount(A_OBJ), 1);
  EXPECT_EQ(scene.GetCount(A_BLIP), 1);
  EXPECT_EQ(scene.GetCount(A_SPLINE), 1);
  EXPECT_EQ(scene.GetCount(A_SPLINEVTX), 1);
  for (int t : {A_TRACKER, A_MESH, A_HELPER, A_LIGHT, A_PREPSET, A_FLEX, A_CURVE, A_CURVEVTX, A_PHASE, A_NOTE})
    EXPECT_EQ(scene.GetCount(t), 0) << "table " << t;
  // Rows reach exactly to the field named here, so the count is its index plus one. A field added
  // behind it changes the expected length.
  EXPECT_EQ(scene.GetCount(A_SHOT, 0), ShotF::PriorSpline + 1);
  EXPECT_EQ(scene.GetCount(A_OBJ, 0), ObjF::Focus + 1);
  // The elements run from 0 to 20, and kDefaults checks the last one as well.
  EXPECT_EQ(scene.GetCount(A_SHOT, 0, ShotF::Detector), 21);
}

TEST_F(NewSceneTest, InstallationAndTextureSettings) {
  for (int field : {ScnF::CreatorId, ScnF::WriterId}) {
    ASSERT_EQ(scene.GetSafeType(A_SCENE, field), DT_LONG) << field;
    int64_t id = 0;
    // The general Get copies raw bytes, so the type and the size of 8 must both match the int64_t
    // that receives them. The type is asserted first for that reason.
    scene.Get(DT_LONG, &id, 8, A_SCENE, field);
    EXPECT_EQ(id, InstallationId()) << field;
  }
  ASSERT_EQ(scene.GetSafeType(A_SCENE, ScnF::TexAlphaAdjust), DT_VECTOR);
  Vector alpha;
  scene.Get(DT_VECTOR, &alpha, sizeof alpha, A_SCENE, ScnF::TexAlphaAdjust);
  EXPECT_EQ(alpha.x, 0);
  EXPECT_EQ(alpha.y, 1);
  EXPECT_EQ(alpha.z, 1);
  int def = 0;
  // The multi-selection list has no elements in a new scene, yet it carries a default value of its
  // own, which GetDefault reads without needing an element.
  scene.GetDefault(DT_INT, &def, 4, A_SCENE, ScnF::MultiSelection);
  EXPECT_EQ(def, -1);
  // The run-time layout name and the one stored in the scene table are separate values: this one
  // is "Camera", while field 42 holds "Quad".
  EXPECT_STREQ(scene.layoutName.Text(), "Camera");
}

TEST_F(NewSceneTest, RunTimeStateAndUndo) {
  EXPECT_EQ(cam.row, 0);
  EXPECT_EQ(scene.currentFrame, 0);
  EXPECT_EQ(scene.activeObject.row, 0);
  EXPECT_EQ(scene.activeShot, 0);
  EXPECT_EQ(scene.roomIndex, 0);
  EXPECT_EQ(scene.trackerSortMode, 2);
  // Counts can't be negative, so a sum of zero means that all three lists are empty. Making the
  // scene must leave nothing for the user to undo.
  EXPECT_EQ(scene.undoable.Count() + scene.pending.Count() + scene.redoable.Count(), 0);
  EXPECT_EQ(scene.mondoDepth, 0);
  // The scene's id must be lower than its first shot's, which holds when ids rise and the scene
  // takes its own first. The lambda only serves to read the 64-bit field inside the expression.
  EXPECT_LT(scene.GetSceneUniqueID(), [&] {
    int64_t v;
    scene.Get(DT_LONG, &v, 8, A_SHOT, 0, ShotF::UniqueId);
    return v;
  }());
  ASSERT_EQ(scene.shotImages.Count(), 1);
  int w, h;
  // The image has the same size as the shot's output resolution in kDefaults, 1920 by 1080.
  scene.shotImages[0]->GetSize(&w, &h);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
}

// The program's variant hears of the scene once it is whole: its camera
// made and the undo history empty.
TEST_F(NewSceneTest, TheProgramVariantHearsOfTheSceneOnceItIsMade) {
  // The hook is set from a lambda without captures, which can reach these variables only because
  // they are static. The value -1 would remain if the hook were never called.
  static int cameras = -1, steps = -1;
  ProgramNewSceneHook = [](QilI* s) {
    cameras = s->GetSafeCount(A_OBJ);
    steps = s->undoable.Count() + s->pending.Count();
  };
  // SetUp has already made a scene in this object. One camera, not two, must be seen by the hook,
  // so this call has to start over instead of adding to what is there.
  NewScene(&scene);
  // The hook is a global and would otherwise run for the scenes of later tests too. It is cleared
  // before the expectations.
  ProgramNewSceneHook = nullptr;
  EXPECT_EQ(cameras, 1);
  EXPECT_EQ(steps, 0);
}

TEST_F(NewSceneTest, CameraSeedPathAndFov) {
  HexKey k;
  // The result tells the two frames apart: 2 at frame 0, where the camera has its seed key, and 1
  // at frame 5, which reads the same position without a key of its own.
  EXPECT_EQ(scene.GetObjPathKey(cam, 0, &k, kPathSeed), 2);
  EXPECT_EQ(k.x, 0);
  EXPECT_EQ(k.y, -100);
  EXPECT_EQ(k.z, 10);
  // 63 is 7 plus 56, the position bits and the rotation bits together, so all six channels of the
  // key have their linear type bit set.
  EXPECT_EQ(k.keyTypes, 63);
  // The path has one entry for each frame of the new shot, 0 to 9.
  EXPECT_EQ(scene.GetCount(A_OBJ, 0, ObjF::SeedPath), 10);
  EXPECT_EQ(scene.GetObjPathKey(cam, 5, &k, kPathSeed), 1);
  EXPECT_EQ(k.y, -100);
  double fov;
  EXPECT_EQ(scene.GetObjSeedFOV(cam, 0, &fov), 2);
  EXPECT_EQ(fov, 0.7853981633974483);
  EXPECT_EQ(scene.GetObjSeedFOV(cam, 9, &fov), 1);
  EXPECT_EQ(fov, 0.7853981633974483);
}

TEST_F(NewSceneTest, ShotChannelsOfANewShot) {
  // Frame 100 lies well past the shot's last frame, 9, so the channels must also give their
  // defaults outside the shot's range.
  for (int f : {0, 5, 100}) {
    EXPECT_EQ(scene.GetShotAdjustScale(0, f), 1.0);
    EXPECT_EQ(scene.GetShotFrequency(0, f), 4.0);
    EXPECT_EQ(scene.GetShotColor(0, f), 1.0);
    EXPECT_EQ(scene.GetShotDistort(0, f), 0.0);
  }
  EXPECT_TRUE(scene.IsShotPreLensNull(0));
  EXPECT_FALSE(scene.IsShotPreLensAnimated(0));
}

TEST_F(NewSceneTest, SavesAndReopensUnchanged) {
  // The process id keeps test runs that share the temporary folder from writing to the same file.
  std::string path = ::testing::TempDir() + "newscene_" + std::to_string(getpid()) + ".qmf";
  ASSERT_EQ(scene.WriteFile(path.c_str(), 1), 1) << IoErrorText();
  // The second scene never goes through NewScene, so whatever it holds after reading came from the
  // file and can't be a default that happens to match.
  QilI other(1);
  ASSERT_EQ(other.ReadFile(path.c_str()), 1) << SceneReadErrorText();
  std::string why;
  EXPECT_TRUE(scenefixture::SameTree(scene.root, other.root, &why)) << why;
  std::remove(path.c_str());
}

TEST_F(NewSceneTest, CurrentFrameClampsToTheShot) {
  // The shot runs from frame 0 to 9. A request of -4 is therefore raised to 0 and one of 40
  // lowered to 9, while 3 is taken as it is.
  SetCurrentFrame(&scene, -4);
  EXPECT_EQ(scene.currentFrame, 0);
  SetCurrentFrame(&scene, 40);
  EXPECT_EQ(scene.currentFrame, 9);
  SetCurrentFrame(&scene, 3);
  EXPECT_EQ(scene.currentFrame, 3);
}

TEST_F(NewSceneTest, NewObjectsAndActivation) {
  // Changes made from here to Accept collect in scene.pending and become a single undo step.
  scene.Begin(QM_BEGIN_TAG);
  ObjRef o = scene.NewObject(1);
  Str name;
  scene.GetString(&name, A_OBJ, o.row, ObjF::Name);
  // Objects are numbered apart from cameras: Camera01 exists already, yet the first object is
  // still 01.
  EXPECT_STREQ(name.Text(), "Object01");
  // The host is row 0, the camera, and GetObjCamera finds the same row for the object.
  EXPECT_EQ(scene.GetInt(A_OBJ, o.row, ObjF::Host), 0);
  EXPECT_EQ(scene.GetObjCamera(o).row, 0);
  // NewObject has already put records into the open step, so the expectation below needs the
  // difference and not the total.
  int before = scene.pending.Count();
  SetActiveObject(&scene, &o, 0);
  EXPECT_EQ(scene.activeObject.row, o.row);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::ActiveObject), o.row);
  // before, the field, the tracker selection's reload record, after
  EXPECT_EQ(scene.pending.Count() - before, 4);
  scene.Accept("activate");
  // One undo takes back both the activation and the object, because they were accepted together.
  // The active object returns to row 0, and only the camera is left in the table.
  scene.Undo(0);
  EXPECT_EQ(scene.activeObject.row, 0);
  EXPECT_EQ(scene.GetCount(A_OBJ), 1);
}

}  // namespace
