// The FBX import into the scene: files made with the kit's writer, read by
// ImportFbx and ImportFbxMesh; the log, the timing, cameras, objects,
// lights and meshes.
#include "interchange/filmimp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>
#include <functional>
#include <string>

#include "core/base/folders.h"
#include "geoh/access/geohfields.h"
#include "interchange/fbxkit.h"
#include "interchange/filmimp_pvt.h"
#include "mesh/meshnormals.h"
#include "platform/dlghook.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/master.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "testing/testutil.h"

namespace {

// 180 / pi. Camera angles are in degrees in the file, while the scene hands them back in radians.
constexpr double kDegPerRad = 57.29577951308232;

// A file being made with the kit's writer: 24 frames a second, one take.
struct FbxFile {
  // Members are initialised in the order they are declared, so the manager must stay above the
  // scene that is created from it.
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "W");
  FbxAnimLayer* layer = nullptr;
  ~FbxFile() { manager->Destroy(); }

  // Both ends of the span are frames of the take, so the default 0 to 10 covers 11 frames. The one
  // layer is joined to the stack because Key() puts its curves there.
  explicit FbxFile(int firstFrame = 0, int stopFrame = 10) {
    scene->GetGlobalSettings().SetTimeMode(FbxTime::eFrames24);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take 001");
    stack->SetLocalTimeSpan(FbxTimeSpan(Time(firstFrame), Time(stopFrame)));
    layer = FbxAnimLayer::Create(scene, "Base Layer");
    stack->AddMember(layer);
  }
  // Turns a frame number into ticks at 24 frames a second. A second has 46186158000 ticks, so
  // frame 1 is 1924423250 and frame 10 is 19244232500.
  static FbxTime Time(int64_t frame) {
    FbxTime t;
    t.SetFrame(frame, FbxTime::eFrames24);
    return t;
  }
  // Without a parent the node hangs under the scene's root. A null attribute leaves the node
  // without one, a case the importer logs and treats as a null.
  FbxNode* Node(const char* name, FbxNodeAttribute* attribute, FbxNode* parent = nullptr) {
    FbxNode* n = FbxNode::Create(scene, name);
    if (attribute) n->SetNodeAttribute(attribute);
    (parent ? parent : scene->GetRootNode())->AddChild(n);
    return n;
  }
  // Linear keys of one channel of a property.
  void Key(FbxProperty p, const char* channel, std::vector<std::pair<int, float>> keys) {
    // The last argument asks for the curve to be made if the channel has none yet, so a test can
    // key a property straight after creating its node.
    FbxAnimCurve* c = p.GetCurve(layer, channel, true);
    for (auto [frame, value] : keys) {
      // KeyAdd gives the index of the new key, and KeySet needs that index to fill in the value
      // and the interpolation.
      const int k = c->KeyAdd(Time(frame));
      c->KeySet(k, Time(frame), value, FbxAnimCurveDef::eInterpolationLinear);
    }
  }
  // The width divided by the height is the aspect the import gives the shot, for instance 0.816 /
  // 0.612 = 4:3.
  FbxCamera* Camera(double w, double h) {
    FbxCamera* c = FbxCamera::Create(manager, "");
    c->SetApertureWidth(w);
    c->SetApertureHeight(h);
    return c;
  }
  // Builds the record tree, lets `edit` change it, and only then encodes it. Tests use the edit to
  // write values that they do not set through the kit's classes, such as an unknown link mode or
  // another original up axis.
  std::string Save(const std::string& path, bool ascii = false,
                   const std::function<void(std::vector<FbxRecord>*)>& edit = nullptr) {
    auto records = scene->BuildRecords(7500, FbxDateTime());
    if (edit) edit(&records);
    WriteTextFile(path, ascii ? EncodeFbxAscii(records, 7500) : EncodeFbxBinary(records, 7500));
    return path;
  }
};

// A cube of 8 control points with 6 quads; normals by `mode` (1: one per
// control point, 6: one per corner through an index).
FbxMesh* Cube(FbxFile* f, int mode) {
  FbxMesh* m = FbxMesh::Create(f->scene, "CubeData");
  m->InitControlPoints(8);
  // The bits of the index are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z, so point 6
  // lies at (0, 1, 1). The tests rebuild positions from the index by the same rule.
  for (int k = 0; k < 8; ++k) m->SetControlPointAt(FbxVector4(k & 1, (k >> 1) & 1, (k >> 2) & 1, 1), k);
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    m->BeginPolygon();
    for (int c : q) m->AddPolygon(c);
    m->EndPolygon();
  }
  FbxLayerElementNormal* n = FbxLayerElementNormal::Create(m, "");
  // Any mode other than 1 takes the branch with one normal per corner.
  if (mode == 1) {
    n->SetMappingMode(FbxLayerElement::eByControlPoint);
    n->SetReferenceMode(FbxLayerElement::eDirect);
    // The x part differs from point to point, but the corners that share a point share its normal,
    // so nothing forces a vertex to be split.
    for (int k = 0; k < 8; ++k) n->GetDirectArray().Add(FbxVector4(k, 0, 1, 0));
  } else {
    n->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    n->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // 6 quads of 4 corners give 24 normals, no two of them equal, so no two corners at a control
    // point can share a vertex.
    for (int k = 0; k < 24; ++k) {
      n->GetDirectArray().Add(FbxVector4(k, 1, 0, 0));
      n->GetIndexArray().Add(k);
    }
  }
  m->GetLayer(m->CreateLayer())->SetNormals(n);
  return m;
}

// Gives a test its own scene, its own folder and a log inside that folder. The scene lives for the
// whole test, so loops that import several files take the row counts before each import to find
// what it added.
class FilmImpTest : public ::testing::Test {
 protected:
  FilmImpTest() : scene(1) {}
  static void SetUpTestSuite() {
    // The preferences are global to the process and may exist already, so they are made just when
    // absent.
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    dir = TestFolder();
    savedLogs = LogsFolder;
    // The importer's log goes to the global logs folder, which is pointed at the test's folder
    // here. The copy comes from strdup because TearDown releases it with free before restoring the
    // saved pointer.
    LogsFolder = strdup(dir.c_str());
    cam = NewScene(&scene);
    // While this is raised the imports make no undo records. TearDown lowers it again, so the two
    // must stay paired.
    scene.mondoDepth++;
    // Shot 0 starts out with known frames 0 to 9. A refused import is later recognised by its stop
    // still being 9.
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(9, A_SHOT, 0, ShotF::Stop);
    scene.SetInt(10, A_SHOT, 0, ShotF::FrameCount);
  }
  void TearDown() override {
    scene.mondoDepth--;
    std::free(LogsFolder);
    LogsFolder = savedLogs;
  }
  // An import starts the log over, so the text read here is that of the latest import alone.
  std::string Log() { return ReadTextFile(dir + "/fbximplog.txt"); }
  // The options are numbers followed by the letter that takes them. For w the tests use a sum of
  // bits: 1 cameras, 2 nulls and bones, 4 meshes, 8 lights, 16 skins, 32 the take's timing and 64
  // vertex caches. So 33 is cameras with timing and 22 is bones, meshes and skins. The file is
  // written to in.fbx again for each call.
  int Import(FbxFile& f, const char* options, bool ascii = false) {
    return ImportFbx(&scene, f.Save(dir + "/in.fbx", ascii).c_str(), options);
  }
  int Objects() { return scene.GetSafeCount(A_OBJ); }
  // The pose is in scene space, not relative to a parent. Elements 9, 10 and 11 of the matrix are
  // its x, y and z position, which is what the tests compare.
  Transform SeedPose(int row, int frame) {
    OldTransformKey key{};
    scene.GetObjPose(ObjRef{row}, frame, &key, kPathSeed);
    return key.xform;
  }
  // The angle is in radians. The result is 0 if the call leaves the value alone, so a test for a
  // real angle cannot pass by accident on an object without one.
  double SeedFov(int row, int frame) {
    double v = 0;
    scene.GetObjSeedFOV(ObjRef{row}, frame, &v);
    return v;
  }
  int CountLines(const std::string& text, const std::string& part) {
    int n = 0;
    // The search goes on one character after the last match, so overlapping matches count too.
    // Text that spans part of a line is counted as well as whole lines.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  template <class T>
  std::vector<T> List(int type, int table, int row, int field) {
    // Copies a list field out one element at a time. The scene's type code and T must describe the
    // same data, since the size handed over is that of T; DT_VECTOR goes with Vector and DT_FACE
    // with Face.
    std::vector<T> out;
    const int n = scene.GetSafeCount(table, row, field);
    for (int i = 0; i < n; ++i) {
      T v;
      scene.Get(type, &v, sizeof v, table, row, field, i);
      out.push_back(v);
    }
    return out;
  }

  QilI scene;
  // The camera that NewScene made. It takes one object row, so the first object imported into a
  // fresh scene is row 1.
  ObjRef cam;
  std::string dir;
  char* savedLogs = nullptr;
};

// With no options nothing is asked for, so the camera in the file is left out. The log is compared
// as a whole, which also proves that no timing lines are written.
TEST_F(FilmImpTest, ReadingNothingLogsOnlyTheFileAndSuccess) {
  FbxFile f;
  f.Node("Cam", f.Camera(1, 0.5));
  const int before = Objects();
  EXPECT_EQ(Import(f, ""), 1);
  EXPECT_EQ(Log(), "Reading '" + dir + "/in.fbx'\nSuccess!\n");
  EXPECT_EQ(Objects(), before);
  // A missing file fails with only the first line.
  EXPECT_EQ(ImportFbx(&scene, (dir + "/missing.fbx").c_str(), "$33;w"), 0);
  EXPECT_EQ(Log(), "Reading '" + dir + "/missing.fbx'\n*** '" + dir + "/missing.fbx' cannot be read: cannot open the file\n");
}

// The z option moves a take of frames 10 to 120 to start at 0, which gives a stop of 110 and 111
// frames.
TEST_F(FilmImpTest, ZeroBasedTakeShiftsTheShotAndReadsKeysFromTheFileFrames) {
  FbxFile f(10, 120);
  FbxNode* n = f.Node("Cam", f.Camera(0.816, 0.612));
  // X grows by 1 a frame, from 5 at frame 10 to 115 at frame 120. Shot frame 7 is therefore file
  // frame 17, where X is 12; a shift applied to the shot but not to the keys would show at once.
  f.Key(n->LclTranslation, "X", {{10, 5.0f}, {120, 115.0f}});
  ASSERT_EQ(Import(f, "$33;wz"), 1);
  EXPECT_NE(Log().find("Frames [10,120]\n"), std::string::npos) << Log();
  // Two objects are the scene's own camera and the imported one, so the new camera is row 1 below.
  ASSERT_EQ(Objects(), 2);
  const int shot = scene.GetInt(A_OBJ, 1, ObjF::Shot);
  EXPECT_EQ(scene.GetInt(A_SHOT, shot, ShotF::Start), 0);
  EXPECT_EQ(scene.GetInt(A_SHOT, shot, ShotF::Stop), 110);
  EXPECT_EQ(scene.GetInt(A_SHOT, shot, ShotF::FrameCount), 111);
  EXPECT_DOUBLE_EQ(scene.GetDouble(A_SHOT, shot, ShotF::Rate), 24);
  // Frame f of the shot is FBX frame f + 10, where X = f + 5.
  for (int frame : {0, 7, 110}) EXPECT_NEAR(SeedPose(1, frame).m[9], frame + 5, 1e-4) << frame;
  EXPECT_NEAR(scene.GetShotAspectRef(shot), 0.816 / 0.612, 1e-12);
}

TEST_F(FilmImpTest, FieldOfViewFollowsTheApertureMode) {
  struct Case {
    int mode;
    double w, h, fovDeg, focal, want;
  } cases[] = {
      {FbxCamera::eVertical, 1.0, 0.5, 40, 35, 2 * std::atan(std::tan(20 / kDegPerRad) * 2) * kDegPerRad},
      {FbxCamera::eHorizontal, 1.0, 0.5, 40, 35, 40},
      {FbxCamera::eFocalLength, 1.0, 0.5, 40, 25.4, 2 * std::atan(0.5) * kDegPerRad},
  };
  for (const Case& c : cases) {
    FbxFile f;
    FbxCamera* camera = f.Camera(c.w, c.h);
    camera->SetApertureMode(c.mode);
    camera->FindProperty("FieldOfView").Set(c.fovDeg);
    camera->FindProperty("FocalLength").Set(c.focal);
    f.Node("Cam", camera);
    // The number of objects before the import is the row of the camera it will add, since the
    // cases share one scene.
    const int row = Objects();
    ASSERT_EQ(Import(f, "$33;wrr"), 1);
    EXPECT_NEAR(SeedFov(row, 0) * kDegPerRad, c.want, 1e-9) << c.mode;
    // The r option given twice makes the report detailed enough to say that the field of view has
    // no animation.
    EXPECT_NE(Log().find("not animated"), std::string::npos);
  }
  // Checks the test's own formula against a plain number: 40 degrees of height at an aspect of 2
  // is about 72.1 degrees of width.
  EXPECT_NEAR(2 * std::atan(std::tan(20 / kDegPerRad) * 2) * kDegPerRad, 72.1, 0.05);
}

TEST_F(FilmImpTest, AZeroApertureKeepsTheAspectAndKeysNoFieldOfView) {
  // The first camera has no height, so width / height has no finite value. The second has no focal
  // length, so the angle cannot be had by dividing by it.
  for (auto [w, h, focal, mode] : {std::tuple{1.0, 0.0, 35.0, 2}, std::tuple{1.0, 0.5, 0.0, 3}}) {
    FbxFile f;
    FbxCamera* camera = f.Camera(w, h);
    camera->SetApertureMode(mode);
    camera->FindProperty("FocalLength").Set(focal);
    f.Node("Cam", camera);
    const int row = Objects();
    ASSERT_EQ(Import(f, "$33;w"), 1);
    const int shot = scene.GetInt(A_OBJ, row, ObjF::Shot);
    const double aspect = scene.GetShotAspectRef(shot);
    EXPECT_TRUE(std::isfinite(aspect) && aspect > 0) << aspect;
    // Without a height the test accepts any finite, positive aspect. In the other case the
    // aperture is fine and 1 / 0.5 = 2 must still come through, although the focal length is
    // unusable.
    if (h <= 0) {
      EXPECT_NE(aspect, 1.0 / 0.0);
    } else {
      EXPECT_DOUBLE_EQ(aspect, 2.0);
    }
    // Having no key, an angle of 0 or a finite angle all pass. What fails is a stored infinity or
    // not-a-number, which would spread into whatever uses the camera.
    EXPECT_EQ(scene.GetSafeCount(A_OBJ, row, ObjF::SeedFov) > 0 &&
                  SeedFov(row, 0) != 0 && !std::isfinite(SeedFov(row, 0)),
              false);
    // The import still returns 1: a camera without a usable angle is an error to count and report,
    // not a reason to give up the file.
    EXPECT_NE(Log().find("no usable field of view"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Errors: "), std::string::npos) << Log();
  }
}

// The take has frames 0 to 10. The message appears once, but the error total grows at all 11
// frames, so the log stays short without hiding how much was affected.
TEST_F(FilmImpTest, ScaledNodesAreReportedOnceAndCountedEveryFrame) {
  FbxFile f;
  FbxNode* n = f.Node("Thing", FbxNull::Create(f.manager, ""));
  n->LclScaling.Set(FbxDouble3(2, 2, 2));
  f.Key(n->LclTranslation, "Y", {{0, 0}, {10, 1}});
  ASSERT_EQ(Import(f, "$34;w"), 1);
  const std::string log = Log();
  EXPECT_EQ(CountLines(log, "*** Scaling present! 2.000000000000 2.000000000000 2.000000000000 ignored\n"), 1)
      << log;
  EXPECT_NE(log.find("Errors: 11 encountered!\n"), std::string::npos) << log;
}

// The child sits at (0, 0, 1) under a parent at (1, 2, 3), so its world position in the file is
// (1, 2, 4). Turned to Z up, (x, y, z) becomes (x, -z, y) and the child's scene position is (1,
// -4, 2).
TEST_F(FilmImpTest, NodesBecomeObjectsWithScenePosesAndGeoHParents) {
  FbxFile f;
  FbxNode* parent = f.Node("Parent", FbxNull::Create(f.manager, ""));
  parent->LclTranslation.Set(FbxDouble3(1, 2, 3));  // Y up: scene (1, -3, 2)
  FbxNode* child = f.Node("Child", nullptr, parent);
  child->LclTranslation.Set(FbxDouble3(0, 0, 1));
  const int first = Objects();
  ASSERT_EQ(Import(f, "$34;w"), 1);
  ASSERT_EQ(Objects(), first + 2);
  EXPECT_NE(Log().find("   Child has no attribute, treated as a null\n"), std::string::npos);
  // Rows follow the order of the nodes, parent before child, so the child is the row after its
  // parent.
  const Transform p = SeedPose(first, 0), c = SeedPose(first + 1, 0);
  EXPECT_NEAR(p.m[9], 1, 1e-12);
  EXPECT_NEAR(p.m[10], -3, 1e-12);
  EXPECT_NEAR(p.m[11], 2, 1e-12);
  EXPECT_NEAR(c.m[10], -4, 1e-12);
  // The hierarchy is kept through the solver mode, the parent row and the lock together. The pose
  // checks above cannot show it, because those poses are in world space.
  EXPECT_EQ(scene.GetInt(A_OBJ, first + 1, ObjF::SolverMode), 10);
  EXPECT_EQ(scene.GetGeoHParentRow(ObjRef{first + 1}), first);
  EXPECT_EQ(scene.GetInt(A_OBJ, first + 1, ObjF::GeoHLock), 1);
}

// Five lights go in and three come out: the directional one, the point one and the spot light,
// which turns into a point light. The area and the volume light are logged and leave no row
// behind.
TEST_F(FilmImpTest, LightsByTheirType) {
  FbxFile f;
  struct Case {
    const char* name;
    int type;
  } cases[] = {{"Sun", 1}, {"Bulb", 0}, {"Spot", 2}, {"Panel", 3}, {"Fog", 4}};
  for (const Case& c : cases) {
    FbxLight* l = FbxLight::Create(f.manager, "");
    l->FindProperty("LightType").Set(c.type);
    // The red, green and blue parts differ so that a swapped channel shows in the packed colour,
    // and blue goes above 1 to reach the top of the byte.
    l->FindProperty("Color").Set(FbxDouble3(1, 0.4, 2));
    l->FindProperty("Intensity").Set(50.0);
    l->FindProperty("CastShadows").Set(true);
    FbxNode* n = f.Node(c.name, l);
    n->LclTranslation.Set(FbxDouble3(4, 5, 6));
  }
  const int before = scene.GetSafeCount(A_LIGHT);
  ASSERT_EQ(Import(f, "$8;w"), 1);
  ASSERT_EQ(scene.GetSafeCount(A_LIGHT), before + 3);
  const std::string log = Log();
  EXPECT_NE(log.find("Spot light Spot converted to point\n"), std::string::npos);
  EXPECT_NE(log.find("*** Area light Panel not supported, ignored\n"), std::string::npos);
  EXPECT_NE(log.find("*** Volumetric light Fog not supported, ignored\n"), std::string::npos);
  EXPECT_EQ(FindLightByName(&scene, "Fog"), -1);
  const int bulb = FindLightByName(&scene, "Bulb");
  ASSERT_GE(bulb, 0);
  Vector p;
  // The node's (4, 5, 6) turned to Z up is (4, -6, 5).
  scene.Get(DT_VECTOR, &p, sizeof p, A_LIGHT, bulb, LightF::FixedPos);
  EXPECT_NEAR(p.x, 4, 1e-12);
  EXPECT_NEAR(p.y, -6, 1e-12);
  EXPECT_NEAR(p.z, 5, 1e-12);
  // 1 × 50 × 2.55 → 127; 0.4 → 51; 2 → 255 (clamped).
  EXPECT_EQ(scene.GetInt(A_LIGHT, bulb, LightF::Color), 127 | 51 << 8 | 255 << 16);
  EXPECT_EQ(scene.GetInt(A_LIGHT, bulb, LightF::Show), 1);
  // The unrotated directional light shines along the FBX camera axis +X,
  // that is from -X: its position is at +X times the world size.
  const int sun = FindLightByName(&scene, "Sun");
  scene.Get(DT_VECTOR, &p, sizeof p, A_LIGHT, sun, LightF::FixedPos);
  // Summing the sizes of the parts asks for a position away from the origin without depending on
  // the axis it lies on.
  EXPECT_GT(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 1);
}

struct MeshCase {
  // The mode handed to Cube, and with it the number of scene vertices expected.
  int normalMode;
  int vertices;
};

TEST_F(FilmImpTest, CubeNormalsSplitVerticesOnlyWhenCornersDiffer) {
  // With 24 different corner normals the 8 points become 24 vertices. With one normal per point
  // they stay 8, so splitting follows from the data and not from the number of corners.
  for (const MeshCase c : {MeshCase{6, 24}, MeshCase{1, 8}}) {
    FbxFile f;
    f.Node("Cube", Cube(&f, c.normalMode));
    const int row = scene.GetSafeCount(A_MESH);
    ASSERT_EQ(Import(f, "$4;w"), 1);
    ASSERT_EQ(scene.GetSafeCount(A_MESH), row + 1);
    // The line reads the same for both modes because it counts the file's control points, not the
    // vertices after splitting.
    EXPECT_NE(Log().find("Cube: 8 vertices, 6 quads, 0 triangles, 0 complex : 12 faces\n"), std::string::npos)
        << Log();
    const auto vertices = List<Vector>(DT_VECTOR, A_MESH, row, MeshF::Vertices);
    const auto faces = List<Face>(DT_FACE, A_MESH, row, MeshF::Faces);
    const auto normals = List<Vector>(DT_VECTOR, A_MESH, row, MeshF::Normals);
    // This list names the control point that a vertex came from. With it the positions can be
    // checked whatever order the split vertices are in.
    const auto source = List<int32_t>(DT_INT, A_MESH, row, MeshF::SourceVertices);
    ASSERT_EQ(static_cast<int>(vertices.size()), c.vertices);
    ASSERT_EQ(normals.size(), vertices.size());
    ASSERT_EQ(faces.size(), 12u);
    for (const Face& face : faces)
      for (int v : face.v) ASSERT_TRUE(v >= 0 && v < c.vertices);
    // Every vertex sits at its control point, turned to Z up.
    for (int i = 0; i < c.vertices; ++i) {
      const int k = source[i];
      // Undoes the numbering used in Cube: point 6, at (0, 1, 1) in the file, must be at (0, -1,
      // 1) in the scene.
      EXPECT_EQ(vertices[i].x, k & 1);
      EXPECT_EQ(vertices[i].y, -((k >> 2) & 1));
      EXPECT_EQ(vertices[i].z, (k >> 1) & 1);
    }
    // A set bit marks a side of the triangle that is a side of the polygon: bit 0 is corner 0 to
    // 1, bit 1 is 1 to 2 and bit 2 is 2 to 0. A quad a, b, c, d gives a, b, c with flags 3 and a,
    // c, d with flags 6; the clear bits are the diagonal.
    EXPECT_EQ(faces[0].flags, 3);
    EXPECT_EQ(faces[1].flags, 6);
  }
}

// A fan starts at the polygon's first corner, so n corners give n - 2 triangles. The pentagon
// gives three, and the line with two corners gives none.
TEST_F(FilmImpTest, PolygonsAreCutIntoFansWithTheirOuterEdges) {
  FbxFile f;
  FbxMesh* m = FbxMesh::Create(f.scene, "");
  m->InitControlPoints(6);
  for (int k = 0; k < 6; ++k) m->SetControlPointAt(FbxVector4(std::cos(k), std::sin(k), 0, 1), k);
  // A pentagon, a line (no faces), a triangle naming a point beyond the
  // control points, and a triangle.
  const std::vector<std::vector<int>> polys = {{0, 1, 2, 3, 4}, {0, 1}, {0, 1, 9}, {3, 4, 5}};
  for (const auto& p : polys) {
    m->BeginPolygon();
    for (int c : p) m->AddPolygon(c);
  }
  f.Node("Pent", m);
  const int row = scene.GetSafeCount(A_MESH);
  ASSERT_EQ(Import(f, "$4;w"), 1);
  const auto faces = List<Face>(DT_FACE, A_MESH, row, MeshF::Faces);
  ASSERT_EQ(faces.size(), 4u);
  // A row holds the flags and then the three corners. The pentagon's middle triangle has flags 2
  // because just its side from 2 to 3 lies on the outline; a triangle that stands alone has all
  // three sides, flags 7.
  const int want[4][4] = {{3, 0, 1, 2}, {2, 0, 2, 3}, {6, 0, 3, 4}, {7, 3, 4, 5}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(faces[i].flags, want[i][0]) << i;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(faces[i].v[c], want[i][c + 1]) << i;
  }
  const std::string log = Log();
  // Polygons are numbered from 0 with the line included, so the bad triangle is number 2.
  EXPECT_NE(log.find("Bad face[2] vertex 0 1 134217728\n"), std::string::npos) << log;
  // The polygon counts go by the number of corners, so the dropped triangle is among the 2
  // triangles. The faces count what was made: 3 from the pentagon and 1 from the last triangle.
  EXPECT_NE(log.find(": 6 vertices, 0 quads, 2 triangles, 1 complex : 4 faces\n"), std::string::npos) << log;
}

// Both triangles use valid control points, so whatever drops the second one comes from its texture
// indices.
TEST_F(FilmImpTest, IndicesOutsideTheirArraysDropTheirTriangles) {
  FbxFile f;
  FbxMesh* m = FbxMesh::Create(f.scene, "");
  m->InitControlPoints(3);
  for (int p = 0; p < 2; ++p) {
    m->BeginPolygon();
    for (int c = 0; c < 3; ++c) m->AddPolygon(c);
  }
  FbxLayerElementUV* uv = FbxLayerElementUV::Create(m, "");
  uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
  uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
  uv->GetDirectArray().Add(FbxVector2(0, 0));
  uv->GetDirectArray().Add(FbxVector2(1, 0));
  // The second triangle's corners point past the two values, then before them;
  // the index array ends early.
  for (int i : {0, 1, 0, 2, -1}) uv->GetIndexArray().Add(i);
  m->GetLayer(m->CreateLayer())->SetUVs(uv, FbxLayer::eTextureDiffuse);
  f.Node("Bad", m);
  const int row = scene.GetSafeCount(A_MESH);
  ASSERT_EQ(Import(f, "$4;w"), 1);
  const auto faces = List<Face>(DT_FACE, A_MESH, row, MeshF::Faces);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_NE(Log().find("Bad face[1] vertex"), std::string::npos) << Log();
  // The three vertices left are those of the good triangle. Its second corner uses index 1, the
  // value (1, 0).
  const auto tex = List<Point>(DT_POINT, A_MESH, row, MeshF::TexCoords);
  ASSERT_EQ(tex.size(), 3u);
  EXPECT_EQ(tex[1].x, 1);
}

// The same node scale of (1, 2, 3) is either multiplied into the vertices, leaving a mesh scale of
// 1, or kept beside vertices that are not scaled. Doing both would scale the mesh twice.
TEST_F(FilmImpTest, NodeScaleIsBakedIntoVerticesOrKeptAsTheMeshScale) {
  for (bool bake : {true, false}) {
    FbxFile f;
    FbxMesh* m = FbxMesh::Create(f.scene, "");
    // One control point without polygons is enough here, since a mesh without faces still brings
    // its vertices.
    m->InitControlPoints(1);
    m->SetControlPointAt(FbxVector4(1, 1, 1, 1), 0);
    FbxNode* n = f.Node("Scaled", m);
    n->LclScaling.Set(FbxDouble3(1, 2, 3));
    const int row = scene.GetSafeCount(A_MESH);
    ASSERT_EQ(Import(f, bake ? "$4;wB" : "$4;w"), 1);
    const auto v = List<Vector>(DT_VECTOR, A_MESH, row, MeshF::Vertices);
    ASSERT_EQ(v.size(), 1u);
    Vector scale;
    scene.Get(DT_VECTOR, &scale, sizeof scale, A_MESH, row, MeshF::Scale);
    if (bake) {
      // (1, 2, 3) then Y up to Z up: (1, -3, 2).
      EXPECT_NEAR(v[0].x, 1, 1e-12);
      EXPECT_NEAR(v[0].y, -3, 1e-12);
      EXPECT_NEAR(v[0].z, 2, 1e-12);
      EXPECT_EQ(scale.x, 1);
      EXPECT_EQ(scale.y, 1);
      EXPECT_EQ(scale.z, 1);
    } else {
      // The vertex is only turned, from (1, 1, 1) to (1, -1, 1). The scale swaps y and z like a
      // position but takes no minus sign: (1, 2, 3) becomes (1, 3, 2).
      EXPECT_NEAR(v[0].y, -1, 1e-12);
      EXPECT_NEAR(scale.x, 1, 1e-12);
      EXPECT_NEAR(scale.y, 3, 1e-12);
      EXPECT_NEAR(scale.z, 2, 1e-12);
    }
    // A mesh takes up its node's scale in both ways, so the complaint that nulls get about ignored
    // scaling must not appear.
    EXPECT_EQ(Log().find("Scaling present"), std::string::npos);
  }
}

// A file without a mesh fails and leaves the caller's row as it was, here -1. With two meshes the
// first is read, the call succeeds and the log mentions the rest.
TEST_F(FilmImpTest, TheMeshFileImportReadsOneMesh) {
  {
    FbxFile f;
    f.Node("Cam", f.Camera(1, 1));
    int mesh = -1;
    EXPECT_EQ(ImportFbxMesh(&scene, f.Save(dir + "/none.fbx").c_str(), &mesh), 0);
    EXPECT_EQ(mesh, -1);
  }
  FbxFile f;
  f.Node("A", Cube(&f, 1));
  f.Node("B", Cube(&f, 1));
  int mesh = -1;
  const int rows = scene.GetSafeCount(A_MESH);
  ASSERT_EQ(ImportFbxMesh(&scene, f.Save(dir + "/two.fbx").c_str(), &mesh), 1);
  EXPECT_EQ(mesh, rows);
  EXPECT_EQ(scene.GetSafeCount(A_MESH), rows + 1);
  EXPECT_NE(Log().find("*** More than one mesh in file\n"), std::string::npos);
  Str name;
  scene.GetString(&name, A_MESH, mesh, MeshF::Name);
  EXPECT_STREQ(name.Text(), "A");
}

// The span ends at frame 2^31, one more than a 32-bit int can hold, so the stop has to be limited
// before it becomes an int. With one camera the shortened take is still imported; three cameras
// over such a take are refused in a later test.
TEST_F(FilmImpTest, ACorruptTakeSpanIsCut) {
  FbxFile f(0, 10);
  // The first stack is the "Take 001" that the constructor made.
  f.scene->stacks[0]->SetLocalTimeSpan(FbxTimeSpan(FbxFile::Time(0), FbxFile::Time(int64_t(1) << 31)));
  f.Node("Cam", f.Camera(1, 1));
  ASSERT_EQ(Import(f, "$33;w"), 1);
  // The camera just imported is the last object row.
  const int shot = scene.GetInt(A_OBJ, Objects() - 1, ObjF::Shot);
  EXPECT_LT(scene.GetInt(A_SHOT, shot, ShotF::Stop), 1000000);
  EXPECT_NE(Log().find("cut to"), std::string::npos) << Log().substr(0, 300);
}

TEST_F(FilmImpTest, ATakeEndingBeforeItStartsGivesTheShotOneFrame) {
  // Takes from frame 5 stopping well before, at, and two frames after it.
  for (const auto& [stop, frames] : {std::pair<int64_t, int>{-40, 1}, {5, 1}, {7, 3}}) {
    FbxFile f(0, 10);
    f.scene->stacks[0]->SetLocalTimeSpan(FbxTimeSpan(FbxFile::Time(5), FbxFile::Time(stop)));
    f.Node("Cam", f.Camera(1, 1));
    ASSERT_EQ(Import(f, "$33;w"), 1) << stop;
    const int shot = scene.GetInt(A_OBJ, Objects() - 1, ObjF::Shot);
    const int start = scene.GetInt(A_SHOT, shot, ShotF::Start), last = scene.GetInt(A_SHOT, shot, ShotF::Stop);
    EXPECT_EQ(start, 5) << stop;
    EXPECT_EQ(last - start + 1, frames) << stop;
    // The frame count runs from frame 0 and not from the start, so a shot of frames 5 to 7 counts
    // 8.
    EXPECT_EQ(scene.GetInt(A_SHOT, shot, ShotF::FrameCount), last + 1) << stop;
  }
}

// A take's stop is its last frame's time, as a file of frames 1 to 10 has
// it: the shot keeps that frame. A stop a hair short of a frame (a rounded
// frame time) is that frame; one between frames ends on the frame before.
TEST_F(FilmImpTest, TheTakesStopFrameIsTheShotsLast) {
  // One frame is 1924423250 ticks. Being 3 ticks short is a rounding error and keeps frame 10,
  // while 9.5 frames must end on frame 9; plain truncation would fail the former and plain
  // rounding the latter.
  const int64_t frame = FbxFile::Time(1).Get();
  struct Case {
    const char* what;
    int64_t startTicks, stopTicks;
    int start, stop;
  } cases[] = {
      {"frames 1 to 10", frame, 10 * frame, 1, 10},
      {"a stop rounded down", frame, 10 * frame - 3, 1, 10},
      {"a stop between frames", frame, 9 * frame + frame / 2, 1, 9},
  };
  for (const Case& c : cases) {
    FbxFile f(0, 10);
    f.scene->stacks[0]->SetLocalTimeSpan(FbxTimeSpan(FbxTime(c.startTicks), FbxTime(c.stopTicks)));
    f.Node("Cam", f.Camera(1, 1));
    ASSERT_EQ(Import(f, "$33;w"), 1) << c.what;
    const int shot = scene.GetInt(A_OBJ, Objects() - 1, ObjF::Shot);
    EXPECT_EQ(scene.GetInt(A_SHOT, shot, ShotF::Start), c.start) << c.what;
    EXPECT_EQ(scene.GetInt(A_SHOT, shot, ShotF::Stop), c.stop) << c.what;
  }
}

// A file of every action holds many takes; the one the document marks
// current gives the timing and the motion, else the first.
TEST_F(FilmImpTest, TheCurrentTakeIsRead) {
  for (const char* active : {"Walk", "", "No such take"}) {
    FbxFile f(0, 10);
    FbxAnimStack* walk = FbxAnimStack::Create(f.scene, "Walk");
    walk->SetLocalTimeSpan(FbxTimeSpan(FbxFile::Time(0), FbxFile::Time(20)));
    FbxAnimLayer* layer = FbxAnimLayer::Create(f.scene, "Walk Layer");
    walk->AddMember(layer);
    FbxNode* n = f.Node("Mover", FbxNull::Create(f.manager, ""));
    // The motion is on the Walk layer alone, so X is 10 at frame 10 when that take is read and 0
    // when the other one is.
    FbxAnimCurve* c = n->LclTranslation.GetCurve(layer, "X", true);
    for (int k : {0, 20}) c->KeySet(c->KeyAdd(FbxFile::Time(k)), FbxFile::Time(k), k * 1.0f,
                                    FbxAnimCurveDef::eInterpolationLinear);
    f.Node("Cam", f.Camera(1, 1));
    f.scene->ActiveAnimStackName.Set(active);
    ASSERT_EQ(Import(f, "$35;w"), 1) << active;
    const bool walking = std::string(active) == "Walk";
    const int shot = scene.GetInt(A_OBJ, Objects() - 1, ObjF::Shot);
    EXPECT_EQ(scene.GetInt(A_SHOT, shot, ShotF::Stop), walking ? 20 : 10) << active;
    // The mover was created just before the camera, so its row is the second from the end.
    EXPECT_NEAR(SeedPose(Objects() - 2, 10).m[9], walking ? 10 : 0, 1e-4) << active;
  }
}

// Empties read with a camera are shot by it: they land on its 24 fps shot,
// not on the 30 fps one that was active, whether met before or after it.
TEST_F(FilmImpTest, EmptiesJoinTheCamerasShot) {
  // A rate that differs from the file's 24 tells the camera's new shot from the one that was
  // active.
  scene.SetDouble(30, A_SHOT, 0, ShotF::Rate);
  FbxFile f(0, 10);
  f.Node("Before", FbxNull::Create(f.manager, ""));
  f.Node("Cam", f.Camera(1, 1));
  f.Node("After", FbxNull::Create(f.manager, ""));
  const int before = Objects();
  ASSERT_EQ(Import(f, "$35;w"), 1);
  ASSERT_EQ(Objects(), before + 3);
  // Rows follow the node order: the first empty, the camera, the second empty. The first empty is
  // met before its camera exists, so it can get its shot and host only once the camera is known.
  const int camera = before + 1;
  const int shot = scene.GetInt(A_OBJ, camera, ObjF::Shot);
  EXPECT_NE(shot, 0);
  EXPECT_DOUBLE_EQ(scene.GetDouble(A_SHOT, shot, ShotF::Rate), 24);
  for (int o : {before, before + 2}) {
    EXPECT_EQ(scene.GetInt(A_OBJ, o, ObjF::Shot), shot) << o;
    // The host field holds the object row of the camera, not the shot's row.
    EXPECT_EQ(scene.GetInt(A_OBJ, o, ObjF::Host), camera) << o;
  }
}

// A 2 x 1 PNG: a red and a blue pixel.
const char kPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
    "\x00\x01\x08\x02\x00\x00\x00\x7b\x40\xe8\xdd\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63"
    "\xf8\xcf\x00\x04\xff\x01\x07\x00\x01\xff\xe2\x23\x9e\x59\x00\x00\x00\x00\x49\x45\x4e\x44"
    "\xae\x42\x60\x82";

TEST_F(FilmImpTest, TexturesLoadFromTheirNameOrBesideTheFileAndOnlyFromRegularFiles) {
  // The bytes contain zeros, so the length must be given; the minus 1 drops the terminating zero
  // of the literal.
  WriteTextFile(dir + "/tex.png", std::string(kPng, sizeof kPng - 1));
  // The first name leads nowhere and the relative one is found beside the FBX file. In the second
  // case the full name works and the relative one names no file. In the third both names lead to a
  // folder, which exists but cannot be a texture. DIR in the log text stands for the test's
  // folder.
  struct Case {
    std::string file, relative;
    const char* logs;
    bool lit;
  } cases[] = {
      {"/nowhere/gone/tex.png", "tex.png", "Read texture file DIR/tex.png successfully", true},
      {dir + "/tex.png", "x.png", "Read texture file DIR/tex.png successfully", false},
      // A folder is no texture file, under either name.
      {dir, ".", "Could not read texture from file DIR or DIR/.", true},
  };
  for (const Case& c : cases) {
    FbxFile f;
    FbxNode* n = f.Node("Textured", Cube(&f, 1));
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(f.scene, "M");
    FbxFileTexture* tex = FbxFileTexture::Create(f.scene, "T");
    tex->SetFileName(c.file.c_str());
    // A texture on the diffuse colour is lit by the scene's lights and one on the emissive colour
    // is not, which is what the mesh's TexIsLit records.
    phong->FindProperty(c.lit ? "DiffuseColor" : "EmissiveColor").ConnectSrcObject(tex);
    n->AddMaterial(phong);
    const int row = scene.GetSafeCount(A_MESH);
    // The test writes the relative name into the finished records, so the two names can disagree
    // as they do after a file was moved.
    const std::string path = f.Save(dir + "/tex.fbx", false, [&](std::vector<FbxRecord>* top) {
      for (FbxRecord& r : *top)
        if (r.name == "Objects")
          for (FbxRecord& o : r.children)
            for (FbxRecord& field : o.children)
              if (field.name == "RelativeFilename") field.values[0] = FbxValue::String(c.relative);
    });
    ASSERT_EQ(ImportFbx(&scene, path.c_str(), "$4;wrr"), 1);
    std::string want = c.logs;
    for (size_t at; (at = want.find("DIR")) != std::string::npos;) want.replace(at, 3, dir);
    EXPECT_NE(Log().find("Textured: " + want + "\n"), std::string::npos) << Log();
    EXPECT_EQ(scene.GetInt(A_MESH, row, MeshF::TexIsLit), c.lit ? 1 : 0);
    Str file;
    scene.GetString(&file, A_MESH, row, MeshF::TextureFile);
    // After a successful read the mesh stores the path that worked, which may be the one beside
    // the FBX file. After a failure it keeps the file's own name, so the user can see what was
    // wanted.
    EXPECT_EQ(std::string(file.Text()), want.find("Read") == 0 ? dir + "/tex.png" : c.file);
  }
}

TEST_F(FilmImpTest, ATextureNamingAPipeIsNotOpened) {
  const std::string pipe = dir + "/pipe.png";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  FbxFile f;
  FbxNode* n = f.Node("Piped", Cube(&f, 1));
  FbxSurfacePhong* phong = FbxSurfacePhong::Create(f.scene, "M");
  FbxFileTexture* tex = FbxFileTexture::Create(f.scene, "T");
  tex->SetFileName(pipe.c_str());
  phong->FindProperty("DiffuseColor").ConnectSrcObject(tex);
  n->AddMaterial(phong);
  const std::string path = f.Save(dir + "/pipe.fbx");
  // Opening the pipe for reading would wait for a writer: the import runs
  // on a thread of its own, and a stuck one is freed by opening the writing end.
  std::atomic<bool> done{false};
  std::thread run([&] {
    ImportFbx(&scene, path.c_str(), "$4;w");
    done = true;
  });
  // Waits up to 200 x 10 ms, two seconds, and stops early once the import is through.
  for (int k = 0; k < 200 && !done; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The outcome is taken before the pipe is touched. Otherwise an import freed by the loop below
  // would look as if it had finished by itself.
  const bool finished = done;
  while (!done) {
    // Without O_NONBLOCK this open would itself wait for a reader. With it the call fails at once
    // if nobody reads; if the import is waiting, it succeeds, and closing it gives that reader an
    // end of file.
    const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The thread uses the scene and the path of this test, so it must end before they go and before
  // the log is read.
  run.join();
  EXPECT_TRUE(finished) << "the import opened the pipe";
  EXPECT_NE(Log().find("Could not read texture from file " + pipe), std::string::npos) << Log();
}

// A skinned mesh of three control points (one vertex each) under bones
// made by `bones`; clusters by `clusters`: {bone, {point, weight}...}.
struct SkinCase {
  FbxFile f;
  FbxNode* meshNode = nullptr;
  FbxSkin* skin = nullptr;
  std::vector<FbxNode*> bones;
  // The points lie at x = 0, 1 and 2 and make one triangle. There are no normals or texture
  // coordinates, so nothing splits a point and vertex k is control point k in the weight checks.
  SkinCase() {
    FbxMesh* m = FbxMesh::Create(f.scene, "");
    m->InitControlPoints(3);
    for (int k = 0; k < 3; ++k) m->SetControlPointAt(FbxVector4(k, 0, 0, 1), k);
    m->BeginPolygon();
    for (int k = 0; k < 3; ++k) m->AddPolygon(k);
    meshNode = f.Node("Body", m);
    skin = FbxSkin::Create(f.scene, "Body");
    m->AddDeformer(skin);
  }
  // With `joint` false the node gets no attribute and stands for a plain group among the bones. A
  // null parent puts it under the scene's root.
  FbxNode* Bone(const char* name, FbxNode* parent, bool joint = true) {
    FbxNode* n = f.Node(name, joint ? FbxSkeleton::Create(f.scene, "") : nullptr, parent);
    bones.push_back(n);
    return n;
  }
  // Point numbers go in unchecked, so a test can list points outside the mesh. The cluster is
  // returned to let a test change its link mode afterwards.
  FbxCluster* Cluster(FbxNode* bone, std::vector<std::pair<int, double>> points) {
    FbxCluster* c = FbxCluster::Create(f.scene, "");
    c->SetLink(bone);
    c->SetLinkMode(FbxCluster::eTotalOne);
    for (auto [p, w] : points) c->AddControlPointIndex(p, w);
    skin->AddCluster(c);
    return c;
  }
};

// Gives the first row with that name, or -1. Skin tests find their objects by name because the rig
// setup may rename or reparent them.
int ObjectNamed(QilI& s, const char* name) {
  for (int row = 0; row < s.GetSafeCount(A_OBJ); ++row) {
    Str n;
    s.GetString(&n, A_OBJ, row, ObjF::Name);
    if (std::strcmp(n.Text(), name) == 0) return row;
  }
  return -1;
}

// The weight an object gives a vertex: 0 when it lists it not.
float WeightOf(QilI& s, int row, int vertex) {
  const int n = s.GetSafeCount(A_OBJ, row, ObjF::GeoHVertices);
  // The weights count only if there is one for each listed vertex. Otherwise a listed vertex has
  // the full weight of 1.
  const bool weighted = s.GetSafeCount(A_OBJ, row, ObjF::GeoHWeights) == n;
  for (int i = 0; i < n; ++i) {
    int v;
    s.Get(DT_INT, &v, 4, A_OBJ, row, ObjF::GeoHVertices, i);
    if (v != vertex) continue;
    float w = 1;
    if (weighted) s.Get(DT_FLOAT, &w, 4, A_OBJ, row, ObjF::GeoHWeights, i);
    return w;
  }
  return 0;
}

// Point 1 has weights 0.2 and 0.6, which add up to 0.8 and become 0.25 and 0.75. Point 2 has none
// and is left to the root bone, so no vertex goes without an owner.
TEST_F(FilmImpTest, SkinsBecomeRigsWithNormalisedWeights) {
  SkinCase c;
  FbxNode* hip = c.Bone("Hip", nullptr);
  FbxNode* knee = c.Bone("Knee", hip);
  FbxNode* foot = c.Bone("Foot", knee);
  c.Cluster(hip, {{0, 1.0}});
  c.Cluster(knee, {{1, 0.2}, {7, 0.5}, {-3, 0.5}});  // two points outside the mesh
  c.Cluster(foot, {{1, 0.6}});
  // Point 2 is listed by no cluster.
  ASSERT_EQ(Import(c.f, "$22;w"), 1);
  const std::string log = Log();
  const int h = ObjectNamed(scene, "Hip"), k = ObjectNamed(scene, "Knee"), ft = ObjectNamed(scene, "Foot");
  ASSERT_TRUE(h >= 0 && k >= 0 && ft >= 0) << log;
  EXPECT_NE(log.find("'Hip' is the root\n"), std::string::npos) << log;
  EXPECT_NE(log.find("*** Cluster 2: 2 control points outside the mesh skipped\n"), std::string::npos) << log;
  const int mesh = scene.GetSafeCount(A_MESH) - 1;
  // The mesh hangs on the root bone and is locked to it, while the bones point back to the mesh.
  // Both directions are checked because the rig needs the two to agree.
  EXPECT_EQ(scene.GetInt(A_MESH, mesh, MeshF::Parent), h);
  EXPECT_EQ(scene.GetInt(A_MESH, mesh, MeshF::Lock), 1);
  EXPECT_NEAR(WeightOf(scene, k, 1), 0.25, 1e-6);
  EXPECT_NEAR(WeightOf(scene, ft, 1), 0.75, 1e-6);
  EXPECT_EQ(WeightOf(scene, k, 2) + WeightOf(scene, ft, 2), 0);  // the root's alone
  EXPECT_EQ(scene.GetGeoHParentRow(ObjRef{k}), h);
  EXPECT_EQ(scene.GetGeoHParentRow(ObjRef{h}), -1);
  for (int row : {h, k, ft}) {
    EXPECT_EQ(scene.GetInt(A_OBJ, row, ObjF::SolverMode), 10);
    EXPECT_EQ(scene.GetGeoHMesh(ObjRef{row}), mesh);
  }
  // The bones' colours come one after another off the GeoH colour wheel.
  const int colours[3] = {scene.GetInt(A_OBJ, h, ObjF::Color), scene.GetInt(A_OBJ, k, ObjF::Color),
                          scene.GetInt(A_OBJ, ft, ObjF::Color)};
  bool onTheWheel = false;
  // Where the colour counter stands depends on what ran before, so the test tries 576 starting
  // points. The && goes from left to right and each call moves the counter on, so the three
  // colours must be neighbours in the right order.
  for (int start = 0; start < 576 && !onTheWheel; ++start) {
    int counter = start;
    onTheWheel = NextGeoHColorFrom(&counter) == colours[0] && NextGeoHColorFrom(&counter) == colours[1] &&
                 NextGeoHColorFrom(&counter) == colours[2];
  }
  EXPECT_TRUE(onTheWheel);
  // A fixed point on the wheel. Without it the search above would also pass if the importer and
  // the test shared a changed wheel.
  int from64 = 64;
  EXPECT_EQ(NextGeoHColorFrom(&from64), 63 | 142 << 8 | 176 << 16);
  // The two errors are the two points outside the mesh; a skipped point counts by itself although
  // both share one log line.
  EXPECT_NE(log.find("Errors: 2 encountered!"), std::string::npos) << log;
}

// Bits 16 and 4 read skins and meshes but no bones, so the cluster's link has no object in the
// scene. The skin setup ends there with the reason in the log, and the import itself still
// succeeds.
TEST_F(FilmImpTest, UnreadBonesStopTheSkin) {
  SkinCase c;
  FbxNode* hip = c.Bone("Hip", nullptr);
  c.Cluster(hip, {{0, 1.0}});
  ASSERT_EQ(Import(c.f, "$20;w"), 1);  // meshes and skins, no objects
  const std::string log = Log();
  EXPECT_NE(log.find("*** Cluster 1: can't find linked object, cluster ignored\n"), std::string::npos) << log;
  EXPECT_NE(log.find("*** No root jeob/cluster for skin? Stopping skin setup\n"), std::string::npos) << log;
}

// Left and Right are both topmost bones with clusters, and the nearest node above them is Mid. It
// becomes the root although no cluster names it, and Body further up is not chosen.
TEST_F(FilmImpTest, TwoChainsMeetAtTheirCommonAncestor) {
  SkinCase c;
  FbxNode* body = c.Bone("Body", nullptr, false);  // no bone: no cluster
  FbxNode* mid = c.Bone("Mid", body, false);       // between the chains and the ancestor
  FbxNode* left = c.Bone("Left", mid);
  FbxNode* right = c.Bone("Right", mid);
  FbxNode* tip = c.Bone("Tip", left);
  (void)body;
  c.Cluster(left, {{0, 1.0}});
  c.Cluster(right, {{1, 1.0}});
  // Tip shares point 0 with Left at equal weight, so both end up with 1 / (1 + 1) = 0.5.
  c.Cluster(tip, {{0, 1.0}});
  ASSERT_EQ(Import(c.f, "$22;wrr"), 1);
  const std::string log = Log();
  EXPECT_NE(log.find("More than one apparent root"), std::string::npos) << log;
  EXPECT_NE(log.find("'Mid' is the root\n"), std::string::npos) << log;
  const int m = ObjectNamed(scene, "Mid"), l = ObjectNamed(scene, "Left"), r = ObjectNamed(scene, "Right");
  ASSERT_TRUE(m >= 0 && l >= 0 && r >= 0);
  EXPECT_EQ(scene.GetGeoHParentRow(ObjRef{l}), m);
  EXPECT_EQ(scene.GetGeoHParentRow(ObjRef{r}), m);
  // Vertex 2 is nobody's: the root takes it, and the root keeps no list.
  EXPECT_EQ(WeightOf(scene, l, 2) + WeightOf(scene, r, 2), 0);
  EXPECT_NEAR(WeightOf(scene, l, 0), 0.5, 1e-6);
  const int mesh = scene.GetSafeCount(A_MESH) - 1;
  EXPECT_EQ(scene.GetInt(A_MESH, mesh, MeshF::Parent), m);
}

// Gap lies between two bones but has no cluster. The foot is joined straight to the hip, and Gap
// loses its parent and gets a name that tells the user it can go. A group that joins two chains is
// kept instead, as the test before this one shows.
TEST_F(FilmImpTest, ObjectsBetweenBonesThatNoClusterUsesLeaveTheRig) {
  SkinCase c;
  FbxNode* hip = c.Bone("Hip", nullptr);
  FbxNode* gap = c.Bone("Gap", hip, false);
  FbxNode* foot = c.Bone("Foot", gap);
  c.Cluster(hip, {{0, 1.0}});
  c.Cluster(foot, {{1, 1.0}});
  ASSERT_EQ(Import(c.f, "$22;w"), 1);
  const int h = ObjectNamed(scene, "Hip"), f = ObjectNamed(scene, "Foot"), g = ObjectNamed(scene, "Delete_Gap");
  ASSERT_TRUE(h >= 0 && f >= 0 && g >= 0) << Log();
  EXPECT_EQ(scene.GetGeoHParentRow(ObjRef{f}), h);
  EXPECT_EQ(scene.GetGeoHParentRow(ObjRef{g}), -1);
}

// A bone another rig holds, and clusters whose link mode is additive or
// unknown, give no weights; each is logged and counted, and the rest of the rig stands.
TEST_F(FilmImpTest, ClustersThatCannotJoinTheRigAreDroppedAndCounted) {
  SkinCase c;
  FbxNode* hip = c.Bone("Hip", nullptr);
  FbxNode* knee = c.Bone("Knee", hip);
  c.Cluster(hip, {{0, 1.0}});
  c.Cluster(knee, {{1, 1.0}})->SetLinkMode(FbxCluster::eAdditive);
  FbxNode* toe = c.Bone("Toe", knee);
  // This mode serves as a mark: no other cluster in the file uses it, so the edit below can find
  // the record by its text.
  c.Cluster(toe, {{2, 1.0}})->SetLinkMode(FbxCluster::eNormalize);  // made unknown below
  // A second mesh whose skin names the first rig's root.
  FbxMesh* arm = FbxMesh::Create(c.f.scene, "");
  // The arm has one point and its one cluster links to the hip. The first skin has claimed that
  // bone by then, so the second is left with no cluster and therefore no root.
  arm->InitControlPoints(1);
  c.f.Node("Arm", arm);
  FbxSkin* armSkin = FbxSkin::Create(c.f.scene, "Arm");
  arm->AddDeformer(armSkin);
  FbxCluster* shared = FbxCluster::Create(c.f.scene, "");
  shared->SetLink(hip);
  shared->SetLinkMode(FbxCluster::eTotalOne);
  shared->AddControlPointIndex(0, 1.0);
  armSkin->AddCluster(shared);

  // The toe's cluster gets a link mode no reader knows.
  const std::function<void(FbxRecord*)> unknownMode = [&](FbxRecord* r) {
    if (r->name == "Mode" && !r->values.empty() && r->values[0].s == "Normalize") r->values[0] = FbxValue::String("Sideways");
    for (FbxRecord& child : r->children) unknownMode(&child);
  };
  const std::string path = c.f.Save(dir + "/in.fbx", false, [&](std::vector<FbxRecord>* top) {
    for (FbxRecord& r : *top) unknownMode(&r);
  });
  // The four errors are the additive cluster, the unknown mode, the bone already in use and the
  // second skin without a root.
  ASSERT_EQ(ImportFbx(&scene, path.c_str(), "$22;w"), 1);
  const std::string log = Log();
  for (const char* line :
       {"*** Cluster 2: Link mode is eAdditive, which cannot be supported. Cluster will be ignored.\n",
        "*** Cluster 3: Link mode is unknown. Cluster ignored\n", "Processing skin for Arm\n",
        "*** Cluster 1: object Hip already part of a different rig, dropped from this one.\n",
        "*** No root jeob/cluster for skin? Stopping skin setup\n", "Errors: 4 encountered!\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  const int h = ObjectNamed(scene, "Hip"), k = ObjectNamed(scene, "Knee"), t = ObjectNamed(scene, "Toe");
  ASSERT_TRUE(h >= 0 && k >= 0 && t >= 0) << log;
  // The ignored clusters' points fall to the root, which keeps no list.
  EXPECT_EQ(WeightOf(scene, k, 1) + WeightOf(scene, t, 2), 0);
  // The hip must still belong to the first mesh. The failed second skin may not take it over or
  // clear it.
  EXPECT_EQ(scene.GetGeoHMesh(ObjRef{h}), scene.GetGeoHMesh(ObjRef{k}));
  EXPECT_EQ(scene.GetInt(A_MESH, scene.GetGeoHMesh(ObjRef{h}), MeshF::Parent), h);
}

// Option "k" keys the bones' six channels at the first frame, the last, the
// frame of option "c", or every frame of the take (read with the timing,
// option "w" bit 5); 0 keys none.
TEST_F(FilmImpTest, RigKeyModesKeyTheBonesChannels) {
  struct Case {
    // 54 is bones, meshes, skins and timing, 2 + 4 + 16 + 32, and 22 is the same without the
    // timing. The number before k is the mode and the one before c the frame, so "$3;k$7;c" keys
    // frame 7 alone.
    const char* options;
    std::vector<int> keyed;
  } cases[] = {
      {"$54;w", {}},
      {"$54;w$1;k", {0}},
      {"$54;w$2;k", {10}},
      {"$54;w$3;k$7;c", {7}},
      {"$54;w$4;k", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"$22;w$4;k", {0}},  // without the take's timing the range is frame 0 alone
  };
  for (const Case& k : cases) {
    SkinCase c;
    FbxNode* hip = c.Bone("Hip", nullptr);
    FbxNode* knee = c.Bone("Knee", hip);
    c.Cluster(hip, {{0, 1.0}});
    c.Cluster(knee, {{1, 1.0}});
    const int first = Objects();
    ASSERT_EQ(Import(c.f, k.options), 1) << k.options;
    ASSERT_EQ(Objects(), first + 2) << k.options;
    for (int row = first; row < first + 2; ++row) {
      for (int channel = 0; channel < 6; ++channel) {
        std::vector<int> keyed;
        // The search goes one frame past both ends of the take, so a key at -1 or 11 would turn up
        // as well.
        for (int f = -1; f <= 11; ++f)
          if (scene.FindGeoHLockKey(ObjRef{row}, channel, f) >= 0) keyed.push_back(f);
        EXPECT_EQ(keyed, k.keyed) << k.options << " object " << row << " channel " << channel;
      }
    }
  }
}

// The names ask for an .xml or an .mcx file and the mesh should store the .mcx path. That path is
// stored even if no such file exists, so the user can supply the file later without importing
// again.
TEST_F(FilmImpTest, VertexCachesByTheirFiles) {
  // One letter is enough as contents, since the cases depend on which files exist and not on what
  // is in them.
  WriteTextFile(dir + "/old.xml", "x");
  WriteTextFile(dir + "/old.mcc", "x");
  WriteTextFile(dir + "/lost.xml", "x");
  WriteTextFile(dir + "/fine.xml", "x");
  WriteTextFile(dir + "/fine.mcx", "x");
  WriteTextFile(dir + "/beside.mcx", "x");
  struct Case {
    std::string absolute, relative, want, line;
  } cases[] = {
      {dir + "/old.xml", "old.xml", dir + "/old.mcx", "uses older '.mcc' extension"},
      {dir + "/lost.xml", "lost.xml", dir + "/lost.mcx", "You're missing the .mcx file"},
      {dir + "/fine.xml", "fine.xml", dir + "/fine.mcx", ""},
      {"/gone/beside.mcx", "beside.mcx", dir + "/beside.mcx", ""},
      {"/gone/nowhere.mcx", "nowhere.mcx", "/gone/nowhere.mcx", "*** Could not find vertex cache at /gone/nowhere.mcx or"},
  };
  for (const Case& c : cases) {
    FbxFile f;
    FbxMesh* m = FbxMesh::Create(f.scene, "");
    m->InitControlPoints(1);
    f.Node("Cached", m);
    FbxCache* cache = FbxCache::Create(f.scene, "");
    // The relative name comes first and the absolute one second, the other way round from the
    // struct above.
    cache->SetCacheFileName(c.relative.c_str(), c.absolute.c_str());
    FbxVertexCacheDeformer* d = FbxVertexCacheDeformer::Create(f.scene, "");
    d->SetCache(cache);
    m->AddDeformer(d);
    const int row = scene.GetSafeCount(A_MESH);
    ASSERT_EQ(Import(f, "$68;w"), 1);
    Str file;
    scene.GetString(&file, A_MESH, row, MeshF::VertexCache);
    EXPECT_EQ(std::string(file.Text()), c.want) << c.absolute;
    const std::string log = Log();
    EXPECT_NE(log.find("Processing vertex cache for Cached\n"), std::string::npos) << log;
    // A case with a log line counts as one error. The others must end in success, including the
    // cache that was found beside the FBX file and not under its full name.
    if (!c.line.empty()) {
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
      EXPECT_NE(log.find("Errors: 1 encountered!"), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find("Success!"), std::string::npos) << log;
    }
  }
}

// With the x option the first camera overwrites the scene's active camera and the second gets a
// new row. That is why two cameras add one object, and why the log line about the existing camera
// must appear once.
TEST_F(FilmImpTest, TheFirstCameraCanGoIntoTheActiveOne) {
  FbxFile f;
  f.Node("First", f.Camera(1, 1));
  f.Node("Second", f.Camera(1, 1));
  const int before = Objects();
  ASSERT_EQ(Import(f, "$33;wxrr"), 1);
  EXPECT_EQ(Objects(), before + 1);
  Str name;
  scene.GetString(&name, A_OBJ, cam.row, ObjF::Name);
  EXPECT_STREQ(name.Text(), "First");
  scene.GetString(&name, A_OBJ, before, ObjF::Name);
  EXPECT_STREQ(name.Text(), "Second");
  EXPECT_EQ(CountLines(Log(), "---using existing Quillmere camera\n"), 1);
}

// The file says its data was Z up originally. That setting takes effect only together with the
// timing, so (1, 2, 3) stays as it is in the first run and is turned to (1, -3, 2) in the second.
TEST_F(FilmImpTest, ZUpFilesKeepTheirAxesWhenTheTimingIsRead) {
  for (const char* options : {"$34;w", "$2;w"}) {
    FbxFile f;
    FbxNode* n = f.Node("Up", FbxNull::Create(f.manager, ""));
    n->LclTranslation.Set(FbxDouble3(1, 2, 3));
    // A property record holds its name, two type texts and its flags before the value, so the
    // value is number 4. The size test skips records that are too short to have one.
    const std::string path = f.Save(dir + "/zup.fbx", false, [](std::vector<FbxRecord>* top) {
      for (FbxRecord& r : *top)
        if (r.name == "GlobalSettings")
          for (FbxRecord& list : r.children)
            for (FbxRecord& p : list.children)
              if (p.values.size() > 4 && p.values[0].s == "OriginalUpAxis") p.values[4] = FbxValue::Int(2);
    });
    const int row = Objects();
    ASSERT_EQ(ImportFbx(&scene, path.c_str(), options), 1);
    const Transform t = SeedPose(row, 0);
    // The first digit tells the options apart: "$34;w" has the timing bit and "$2;w" does not.
    const bool timing = options[1] == '3';
    EXPECT_NEAR(t.m[10], timing ? 2 : -3, 1e-12) << options;
    EXPECT_NEAR(t.m[11], timing ? 3 : 2, 1e-12) << options;
  }
}

// A number between $ and ; is held until a letter uses it. Spaces before it are skipped,
// 99999999999 is cut to the largest int, and a scale that is not a number leaves 1.0. An empty
// number gives 0, B counts how often it appears, and "$12" without a letter changes nothing.
TEST(FbxImportOptionsTest, LettersTakeTheCurrentValue) {
  struct Case {
    const char* text;
    int what, keys, frame, report;
    double scale;
    int bake;
  } cases[] = {
      {"$45;w$2.54;sr", 45, 0, 0, 1, 2.54, 0},
      {"$  -3;k$99999999999;c", 0, -3, 2147483647, 0, 1.0, 0},
      {"$nan;s$;wBBx", 0, 0, 0, 0, 1.0, 2},
      {"$12", 0, 0, 0, 0, 1.0, 0},
      {nullptr, 0, 0, 0, 0, 1.0, 0},
  };
  for (const Case& c : cases) {
    // A new object for each case, so the defaults of scale 1 and zeros elsewhere are what a letter
    // that is absent leaves behind.
    FbxImportOptions o;
    ParseFbxImportOptions(c.text, &o);
    EXPECT_EQ(o.what, c.what) << (c.text ? c.text : "null");
    EXPECT_EQ(o.rigKeys, c.keys);
    EXPECT_EQ(o.rigKeyFrame, c.frame);
    EXPECT_EQ(o.report, c.report);
    EXPECT_DOUBLE_EQ(o.scale, c.scale);
    EXPECT_EQ(o.bakeScale, c.bake);
  }
}

}  // namespace

// ---------------------------------------------------------------- older files and DXF

namespace {

// A 6.1 file as its exporters wrote it: a cube moved to (1, 2, 3) and a
// camera whose X runs linearly from 0 to 10 over frames 0 to 10 at 24
// frames a second, whose Y is held at 5 and whose field of view eases from
// 40 to 60 degrees; the key lists in both of the layouts 6.x files use
// (the keys on the lines after "Key:", each line after the first led by its
// comma, and all on one line).
const char kCube61[] = R"(; FBX 6.1.0 project file
; ----------------------------------------------------

FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 6100
	Creator: "FBX SDK/FBX Plugins build 20070228"
}
CreationTime: "2010-02-05 10:09:53:000"

; Object definitions
;------------------------------------------------------------------

Definitions:  {
	Version: 100
	Count: 3
	ObjectType: "Model" {
		Count: 2
	}
}

; Object properties
;------------------------------------------------------------------

Objects:  {
	Model: "Model::Cube", "Mesh" {
		Version: 232
		Properties60:  {
			Property: "Lcl Translation", "Lcl Translation", "A+",1.000000000000000,2.000000000000000,3.000000000000000
			Property: "Lcl Scaling", "Lcl Scaling", "A+",1,1,1
		}
		MultiLayer: 0
		Shading: Y
		Culling: "CullingOff"
		Vertices: 0,0,0,1,0,0,0,1,0,1,1,0,
0,0,1,1,0,1,0,1,1,1,1,1
		PolygonVertexIndex: 0,2,3,-2,4,5,7,-7,0,1,5,-5,2,6,7,-4,0,4,6,-3,1,3,7,-6
		Edges: 
		GeometryVersion: 124
	}
	Model: "Model::Cam", "Camera" {
		Version: 232
		Properties60:  {
			Property: "FieldOfView", "FieldOfView", "A+",40
			Property: "ApertureMode", "enum", "",1
			Property: "FilmWidth", "double", "",1.417
			Property: "FilmHeight", "double", "",0.945
		}
		MultiLayer: 0
		TypeFlags: "Camera"
		Position: 0,0,0
	}
	GlobalSettings:  {
		Version: 1000
		Properties60:  {
			Property: "UpAxis", "int", "",1
			Property: "UnitScaleFactor", "double", "",1
		}
	}
}

; Object connections
;------------------------------------------------------------------

Connections:  {
	Connect: "OO", "Model::Cube", "Model::Scene"
	Connect: "OO", "Model::Cam", "Model::Scene"
	Connect: "OO", "Model::Nobody", "Model::Scene"
}

;Takes and animation section
;----------------------------------------------------

Takes:  {
	Current: "Take 001"
	Take: "Take 001" {
		FileName: "Take_001.tak"
		LocalTime: 0,19244232500
		ReferenceTime: 0,19244232500
		Model: "Model::Cam" {
			Version: 1.1
			Channel: "Transform" {
				Channel: "T" {
					Channel: "X" {
						Default: 0
						KeyVer: 4005
						KeyCount: 2
						Key: 
							0,0,L
							,19244232500,10,L
						Color: 1,0,0
					}
					Channel: "Y" {
						Default: 5
						KeyVer: 4005
						KeyCount: 1
						Key: 0,5,C,n
					}
					Channel: "Z" {
						Default: 0
					}
					LayerType: 1
				}
			}
			Channel: "FieldOfView" {
				Default: 40
				KeyVer: 4005
				KeyCount: 2
				Key: 0,40,U,a,n,19244232500,60,U,s,0,0,n
			}
		}
	}
}
; Version 5 settings
;------------------------------------------------------------------

Version5:  {
	AmbientRenderSettings:  {
		Version: 101
		AmbientLightColor: 0.2,0.4,0.6,0
	}
	Settings:  {
		FrameRate: "24"
		TimeFormat: 1
		TimeLineStartTime: 0
		TimeLineStopTime: 19244232500
	}
}
)";

// The same tree in the binary layout of 6.x: 32-bit records as 7.4 has,
// names kept as "Class::Name" text; `edit` changes each record first.
std::string Binary61(const std::string& ascii,
                     const std::function<void(FbxRecord*)>& edit = nullptr) {
  // Goes by way of the text decoder, so the text and the binary test files hold the same tree and
  // cannot drift apart.
  std::vector<FbxRecord> top;
  int version = 0;
  std::string error;
  EXPECT_TRUE(DecodeFbx(ascii, &top, &version, &error)) << error;
  EXPECT_EQ(version, 6100);
  std::function<void(FbxRecord*)> names = [&](FbxRecord* r) {
    // The edit runs before the names are flattened and before the children are visited, so it sees
    // the decoded values and may replace them.
    if (edit) edit(r);
    for (FbxValue& v : r->values)
      if (v.kind == FbxValue::kObjectName) v = FbxValue::String(v.cls + "::" + v.s);
    for (FbxRecord& c : r->children) names(&c);
  };
  for (FbxRecord& r : top) names(&r);
  std::string bytes = EncodeFbxBinary(top, 7400);
  // The encoder is asked for 7400 to get that record layout, and the version is then overwritten.
  // It is the 4-byte number after the 23 bytes at the start of a binary FBX file.
  const uint32_t v61 = 6100;
  std::memcpy(&bytes[23], &v61, 4);
  return bytes;
}

std::string Dxf3dFace() {
  return "  0\nSECTION\n  2\nENTITIES\n  0\n3DFACE\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n 11\n4\n 21\n0\n 31\n0\n"
         " 12\n4\n 22\n2\n 32\n0\n 13\n0\n 23\n2\n 33\n0\n  0\nENDSEC\n  0\nEOF\n";
}

std::vector<std::string> gBoxes;
// Stands in for the user at a message box: it keeps the text and answers OK, so a failing import
// can be checked without waiting for anyone. A null text is kept as an empty one.
int KeepBox(int, const char*, const char* text) {
  gBoxes.push_back(text ? text : "");
  return IDOK;
}

}  // namespace

// Both encodings go through the same checks in one scene, so the counts are taken again before
// each import. 37 asks for cameras, meshes and timing; the frame range comes from the take's
// 19244232500 ticks, which are 10 frames at 24 a second.
TEST_F(FilmImpTest, Version61FilesReadInBothEncodings) {
  for (const bool binary : {false, true}) {
    const std::string path = dir + (binary ? "/cube61b.fbx" : "/cube61a.fbx");
    WriteTextFile(path, binary ? Binary61(kCube61) : std::string(kCube61));
    const int meshes = scene.GetSafeCount(A_MESH), objects = Objects();
    ASSERT_EQ(ImportFbx(&scene, path.c_str(), "$37;w"), 1) << binary;
    const std::string log = Log();
    EXPECT_NE(log.find("Frame rate 24\n"), std::string::npos) << binary << log;
    EXPECT_NE(log.find("Frames [0,10]\n"), std::string::npos) << binary << log;
    EXPECT_NE(log.find("Cube: 8 vertices, 6 quads, 0 triangles, 0 complex : 12 faces"), std::string::npos)
        << binary << log;
    EXPECT_NE(log.find("Success!\n"), std::string::npos) << binary << log;
    ASSERT_EQ(scene.GetSafeCount(A_MESH), meshes + 1) << binary;
    // FBX (x, y, z) is the scene's (x, -z, y).
    Transform place;
    scene.Get(DT_TRANSFORM, &place, sizeof place, A_MESH, meshes, MeshF::Xform);
    EXPECT_NEAR(place.m[9], 1, 1e-12) << binary;
    EXPECT_NEAR(place.m[10], -3, 1e-12) << binary;
    EXPECT_NEAR(place.m[11], 2, 1e-12) << binary;
    ASSERT_EQ(Objects(), objects + 1) << binary;
    const int camera = objects;
    Str name;
    scene.GetString(&name, A_OBJ, camera, ObjF::Name);
    EXPECT_STREQ(name.Text(), "Cam");
    const int shot = scene.GetInt(A_OBJ, camera, ObjF::Shot);
    EXPECT_EQ(scene.GetInt(A_SHOT, shot, ShotF::Stop), 10) << binary;
    EXPECT_DOUBLE_EQ(scene.GetDouble(A_SHOT, shot, ShotF::Rate), 24) << binary;
    // X runs from 0 to 10 over 10 frames, so it equals the frame number. The constant Y of 5 is up
    // in the file and therefore the z of the scene, element 11.
    for (int frame : {0, 5, 10}) {
      const Transform t = SeedPose(camera, frame);
      EXPECT_NEAR(t.m[9], frame, 1e-4) << binary << " frame " << frame;
      EXPECT_NEAR(t.m[11], 5, 1e-4) << binary << " frame " << frame;
    }
    EXPECT_NEAR(SeedFov(camera, 0) * kDegPerRad, 40, 1e-3) << binary;
    EXPECT_NEAR(SeedFov(camera, 10) * kDegPerRad, 60, 1e-3) << binary;
    // The curve between the two keys is eased, so the middle is tested to lie between the ends and
    // not for an exact angle.
    const double middle = SeedFov(camera, 5) * kDegPerRad;
    EXPECT_GT(middle, 40) << binary;
    EXPECT_LT(middle, 60) << binary;
    // The ambient colour 0.2, 0.4, 0.6 times 255 is 51, 102 and 153, packed with red lowest.
    EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::AmbientColor), 51 | 102 << 8 | 153 << 16) << binary;
  }
}

// The third case has DXF contents under an .fbx name, so the reader must be chosen by what is in
// the file and not by its extension.
TEST_F(FilmImpTest, DxfFilesAreReadByTheDxfReaderInTheirOwnAxes) {
  const std::string dxf = dir + "/face.dxf", named = dir + "/face.fbx";
  WriteTextFile(dxf, Dxf3dFace());
  WriteTextFile(named, Dxf3dFace());
  struct Case {
    // A reference to one of the two paths above, which outlive the array.
    const std::string& path;
    bool meshFile;
    const char* options;
    double scale;
  } cases[] = {{dxf, false, "$4;w", 1}, {dxf, false, "$4;w$2;s", 2}, {named, true, "", 1}};
  for (const Case& c : cases) {
    const int meshes = scene.GetSafeCount(A_MESH);
    int row = -1;
    ASSERT_EQ(c.meshFile ? ImportFbxMesh(&scene, c.path.c_str(), &row) : ImportFbx(&scene, c.path.c_str(), c.options),
              1)
        << c.options;
    ASSERT_EQ(scene.GetSafeCount(A_MESH), meshes + 1) << c.options;
    if (c.meshFile) {
      EXPECT_EQ(row, meshes);
    }
    EXPECT_EQ(scene.GetSafeCount(A_MESH, meshes, MeshF::Vertices), 3) << c.options;
    EXPECT_EQ(scene.GetSafeCount(A_MESH, meshes, MeshF::Faces), 1) << c.options;
    // The corner (4, 2, 0) keeps its axes: no Y-up turn.
    Vector p;
    // Vertex 2 comes from group codes 12, 22 and 32. With the scale option of 2 it must be at (8,
    // 4, 0).
    scene.Get(DT_VECTOR, &p, sizeof p, A_MESH, meshes, MeshF::Vertices, 2);
    EXPECT_DOUBLE_EQ(p.x, 4 * c.scale) << c.options;
    EXPECT_DOUBLE_EQ(p.y, 2 * c.scale) << c.options;
    EXPECT_DOUBLE_EQ(p.z, 0) << c.options;
    EXPECT_NE(Log().find("Success!\n"), std::string::npos) << Log();
  }
  // Without meshes asked for, a DXF file gives nothing.
  const int meshes = scene.GetSafeCount(A_MESH);
  EXPECT_EQ(ImportFbx(&scene, dxf.c_str(), "$1;w"), 1);
  EXPECT_EQ(scene.GetSafeCount(A_MESH), meshes);
}

// The three files fail for different reasons: an encryption mark in the header, a version too old
// to read and a binary DXF. The user must see the reason, and the scene must stay as it was.
TEST_F(FilmImpTest, FilesThatCannotBeReadTellTheUserWhy) {
  std::vector<FbxRecord> top;
  FbxRecord& head = top.emplace_back("FBXHeaderExtension");
  head.Add("FBXVersion", FbxValue::Int(7400));
  head.Add("EncryptionType", FbxValue::Int(1));
  // A header record is all this file needs, because the version written over it next is refused.
  std::string five = EncodeFbxBinary({FbxRecord("FBXHeaderExtension")}, 7400);
  const uint32_t v58 = 5800;
  std::memcpy(&five[23], &v58, 4);
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"secret.fbx", EncodeFbxBinary(top, 7400), "secret.fbx cannot be read: encrypted FBX files cannot be read"},
      {"five.fbx", five, "five.fbx cannot be read: FBX version 5800 is not supported"},
      {"plan.dxf", "AutoCAD Binary DXF\r\n\x1a", "plan.dxf cannot be read: binary DXF files cannot be read"},
  };
  // From here on message boxes end up in gBoxes. The previous hook is put back after the loop,
  // since the hook is global and other tests may rely on it.
  const DialogAnswerHook previous = SetDialogAnswerHook(KeepBox);
  for (const auto& c : cases) {
    gBoxes.clear();
    const std::string path = dir + "/" + c.name;
    WriteTextFile(path, c.bytes);
    const int meshes = scene.GetSafeCount(A_MESH);
    int row = -1;
    EXPECT_EQ(ImportFbxMesh(&scene, path.c_str(), &row), 0) << c.name;
    EXPECT_EQ(row, -1);
    EXPECT_EQ(scene.GetSafeCount(A_MESH), meshes) << c.name;
    // One failure must give one box, not a box for each layer the error passes through.
    ASSERT_EQ(gBoxes.size(), 1u) << c.name;
    // A match at position 0 means the message begins with the reason, and it names the file
    // without its folder.
    EXPECT_EQ(gBoxes[0].find(c.reason), 0u) << gBoxes[0];
  }
  SetDialogAnswerHook(previous);
}

namespace {

constexpr int64_t kSecond = FbxTime::kTicksPerSecond;
// A take running to 4e18 ticks, far past the longest take read.
constexpr int64_t kEndlessStop = 4000000000000000000;

// A 6.1 file of `cameras` cameras over a take to kEndlessStop, each moved
// in X by two keys.
std::string Cameras61(int cameras) {
  // The three strings grow side by side, one entry a camera, and are placed in their sections at
  // the end: a model needs its connection to the scene to be found and its channel to move.
  std::string models, links, channels;
  for (int k = 1; k <= cameras; ++k) {
    const std::string name = "\"Model::Cam" + std::to_string(k) + "\"";
    models += "\tModel: " + name +
              ", \"Camera\" {\n\t\tProperties60:  {\n"
              "\t\t\tProperty: \"FilmWidth\", \"double\", \"\",1.417\n"
              "\t\t\tProperty: \"FilmHeight\", \"double\", \"\",0.945\n\t\t}\n"
              "\t\tTypeFlags: \"Camera\"\n\t}\n";
    links += "\tConnect: \"OO\", " + name + ", \"Model::Scene\"\n";
    // Two linear keys move X from 0 to 10 within one second. The animation itself is short; the
    // length comes from the take's stop alone.
    channels += "\t\tModel: " + name +
                " {\n\t\t\tChannel: \"Transform\" {\n\t\t\t\tChannel: \"T\" {\n"
                "\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\tKey: 0,0,L,46186158000,10,L\n"
                "\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n\t\t}\n";
  }
  return "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 6100\n}\nObjects:  {\n" +
         models + "}\nConnections:  {\n" + links +
         "}\nTakes:  {\n\tCurrent: \"Take 001\"\n\tTake: \"Take 001\" {\n" + "\t\tLocalTime: 0," +
         std::to_string(kEndlessStop) + "\n" + channels +
         "\t}\n}\nVersion5:  {\n\tSettings:  {\n\t\tFrameRate: \"24\"\n\t}\n}\n";
}

}  // namespace

// A small file whose take runs for ever cannot make the import pose its
// cameras at every frame of the longest take: the import refuses it,
// naming the take, before anything changes, in every version read.
TEST_F(FilmImpTest, ATakeTooLongToSampleIsRefusedByNameInEveryVersion) {
  // Builds the same kind of file with the kit for version 7.5, with the stop set straight in ticks
  // because it is no sensible frame number.
  auto Kit = [](int cameras, bool ascii) {
    FbxFile f;
    f.scene->stacks[0]->SetLocalTimeSpan(FbxTimeSpan(FbxTime(0), FbxTime(kEndlessStop)));
    for (int k = 1; k <= cameras; ++k) {
      FbxNode* n = f.Node(("Cam" + std::to_string(k)).c_str(), f.Camera(1.417, 0.945));
      f.Key(n->LclTranslation, "X", {{0, 0.0f}, {24, 10.0f}});
    }
    auto records = f.scene->BuildRecords(7500, FbxDateTime());
    return ascii ? EncodeFbxAscii(records, 7500) : EncodeFbxBinary(records, 7500);
  };
  const struct {
    const char* version;
    std::string bytes;
  } versions[] = {
      {"6.1 text", Cameras61(3)},
      {"6.1 binary", Binary61(Cameras61(3))},
      {"7.5 binary", Kit(3, false)},
      {"7.5 text", Kit(3, true)},
  };
  for (const auto& v : versions) {
    SCOPED_TRACE(v.version);
    const std::string path = dir + "/endless.fbx";
    WriteTextFile(path, v.bytes);
    const int objects = Objects();
    // 4e18 ticks are over two thousand million frames. The take is first cut to 1000000 frames,
    // and three cameras then need 3000000 samples, which the import refuses.
    EXPECT_EQ(ImportFbx(&scene, path.c_str(), "$33;w"), 0);
    EXPECT_EQ(Objects(), objects);
    // The shot still ends on frame 9 and no camera was added, so the refusal comes before the
    // first change to the scene.
    EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Stop), 9);
    const std::string log = Log();
    EXPECT_NE(log.find("*** take 'Take 001' of 1000000 frames would need 3000000 samples"),
              std::string::npos)
        << log;
  }
}

// Key times at the ends of the tick counter, not-a-number times and an
// ambient colour that is not a number, each from a small 6.1 file in both
// encodings: the keys that fit interpolate through their whole span, the
// others are dropped as the text reader drops them, and the colour reads
// as 0.
namespace {

const char kFarKeys61[] = R"(; FBX 6.1.0 project file
FBXHeaderExtension:  {
	FBXVersion: 6100
}
Objects:  {
	Model: "Model::A", "Null" {
	}
}
Connections:  {
	Connect: "OO", "Model::A", "Model::Scene"
}
Takes:  {
	Current: "T"
	Take: "T" {
		LocalTime: 0,46186158000
		Model: "Model::A" {
			Channel: "Transform" {
				Channel: "T" {
					Channel: "X" {
						Key: -9000000000000000000,-1,U,a,n,0,0,U,a,n,9000000000000000000,1,U,a,n
					}
					Channel: "Y" {
						Key: -9000000000000000000,1,L,9000000000000000000,5,L
					}
					Channel: "Z" {
						Key: 0,1,L,46186158000,2,L
					}
				}
			}
		}
	}
}
)";

// Z's keys as a binary file's number arrays, with a not-a-number time and
// the largest tick count among them.
void NaNKeyTimes(FbxRecord* r) {
  // Leaves all records alone but the Z channel, the one whose keys the test counts.
  if (r->name != "Channel" || r->values.empty() || r->values[0].s != "Z") return;
  for (FbxRecord& c : r->children)
    if (c.name == "Key")
      c.values = {FbxValue::Doubles({std::nan(""), 100, 0, 1, double(kSecond), 2}),
                  FbxValue::Longs({INT64_MAX, 50})};
}

}  // namespace

TEST_F(FilmImpTest, KeyTimesAtTheTickEndsOrNotNumbersStayDefined) {
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    const std::string path = dir + "/far.fbx";
    WriteTextFile(path, binary ? Binary61(kFarKeys61, NaNKeyTimes) : std::string(kFarKeys61));
    // The file is read with the kit directly and not through ImportFbx, so the curves can be
    // evaluated at chosen ticks rather than at frames.
    FbxManager* manager = FbxManager::Create();
    FbxScene* fbx = FbxScene::Create(manager, "");
    FbxImporter* importer = FbxImporter::Create(manager, "");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, nullptr));
    ASSERT_TRUE(importer->Import(fbx));
    ASSERT_EQ(fbx->GetRootNode()->GetChildCount(), 1);
    FbxNode* a = fbx->GetRootNode()->GetChild(0);
    // The values are those of the current take, so it has to be chosen before the first
    // evaluation.
    fbx->SetCurrentAnimationStack(fbx->FindAnimStack("T"));
    // X: automatic tangents through keys 1.8e19 ticks apart: the middle
    // key's slope is 1 over the whole span, so halfway to the last key the
    // Hermite segment gives 1/8 + 1/2.
    EXPECT_NEAR(a->LclTranslation.EvaluateValue3(FbxTime(4500000000000000000))[0], 0.625, 1e-6);
    // Y: linear over the whole tick range.
    EXPECT_NEAR(a->LclTranslation.EvaluateValue3(FbxTime(0))[1], 3, 1e-6);
    // Z: only the keys at 0 and 1 s.
    const FbxAnimCurveNode* z = a->props[a->LclTranslation.index].curveNode;
    // The curves of a node are in the order X, Y, Z, so number 2 is Z.
    ASSERT_TRUE(z && z->curves[2]);
    // The text file has just these two keys. The binary one starts with four and must lose the
    // not-a-number time and the largest tick count.
    EXPECT_EQ(z->curves[2]->KeyGetCount(), 2);
    // Before the first key the curve holds that key's value, 1. Halfway through the second it is
    // 1.5, midway between 1 and 2.
    EXPECT_NEAR(a->LclTranslation.EvaluateValue3(FbxTime(-kSecond))[2], 1, 1e-6);
    EXPECT_NEAR(a->LclTranslation.EvaluateValue3(FbxTime(kSecond / 2))[2], 1.5, 1e-6);
    manager->Destroy();
  }
}

// Red alone is not a number, so it becomes 0 while green and blue keep 102 and 153. Converting it
// straight to an int would be undefined in C++.
TEST_F(FilmImpTest, AnAmbientColourThatIsNotANumberReadsAsZero) {
  const std::string path = dir + "/nan.fbx";
  WriteTextFile(path, Binary61(kCube61, [](FbxRecord* r) {
                  if (r->name == "AmbientLightColor") r->values[0] = FbxValue::Double(std::nan(""));
                }));
  ASSERT_EQ(ImportFbx(&scene, path.c_str(), "$33;w"), 1) << Log();
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::AmbientColor), 0 | 102 << 8 | 153 << 16);
}
