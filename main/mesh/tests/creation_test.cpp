// Creating objects with the mouse: the kinds' names, flags, sizes and
// stages, the one undo step each creation makes, flexes kept or dropped on
// cancel, the Shift square, and meshes that cannot be sized or made.
#include "mesh/creation.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "mesh/meshcustom.h"
#include "mesh/meshprim.h"
#include "mesh/tests/filefixture.h"
#include "mesh/tests/meshfixture.h"
#include "platform/keys.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/analytics.h"
#include "ui/ocreator.h"

namespace {

// A view looking down on z = 0 at ten pixels per unit, pixel (x, y) over
// the world point (x / 10, y / 10, 0).
class FlatCreator : public OCreator {
public:
  void PlaceAt(int x, int y, Transform* out) override {
    *out = IdentityTransform();
    const Vector p = PointAt(x, y);
    out->m[9] = p.x, out->m[10] = p.y, out->m[11] = p.z;
  }
  Vector PointAt(int x, int y) override { return {x / 10.0, y / 10.0, 0}; }
  double PixelsPerUnit(int, int) override { return 10; }
  HWND GetWindow() override { return nullptr; }
};

class CreationTest : public MeshTest {
protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    // No display here: cursor wrapping at the screen edge stays off.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(0, 20);
    TheWFPStore->Accept("Creation test preference");
  }
  void SetUp() override {
    MeshTest::SetUp();
    scene.SetDouble(20, A_OBJ, cam.row, ObjF::WorldSize);
    AcceptStep();
    scene.Cancel();  // each creation opens its own hold
    scene.ui.createMshMode = 1;
    SetHardwareModifierFlags(0);
  }
  void TearDown() override {
    SetHardwareModifierFlags(0);
    MeshTest::TearDown();
  }
  int Undoable() { return scene.undoable.Count(); }
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  std::string Text(int m, int field) {
    Str s;
    scene.GetString(&s, A_MESH, m, field);
    return s.Text();
  }
  Vector Scale(int m) {
    Vector v{};
    scene.Get(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::Scale);
    return v;
  }
  Vector Origin(int m) {
    Transform w;
    GetMeshWorldTransform(&scene, m, scene.currentFrame, &w);
    return {w.m[9], w.m[10], w.m[11]};
  }
  bool LastRecordIs(const char* type, const char* key = nullptr, const char* value = nullptr) {
    if (TheAnalytics.records.empty()) return false;
    const Analytics::Record& r = TheAnalytics.records.back();
    if (r.name != "Event" || r.type != type) return false;
    if (!key) return r.fields.Count() == 0;
    return r.fields.Count() == 1 && std::string(r.fields.Key(0)) == key && std::string(r.fields.Value(0)) == value;
  }
  // The scene frees its list's paths.
  void AddCustom(const std::string& path) { scene.customMeshes.Append(strdup(path.c_str())); }
  void Down(int x, int y) { CreationButtonDown(&scene, &view, x, y); }
  void Drag(int x, int y) { CreationDrag(&scene, &view, 0, x, y); }
  int Up(int x, int y) { return CreationButtonUp(&scene, &view, 0, x, y); }

  FlatCreator view;
};

// Names, type texts, flags and parts of every primitive and table kind; a
// click cancelled at once leaves nothing behind.
TEST_F(CreationTest, EachMeshKindGetsItsNameFlagsAndGeometry) {
  const struct {
    int kind;
    const char* name;
    int backFaces, shadow, primType, vertices;
  } cases[] = {
      {0, "Box", 0, 2, 0, 286},          {1, "Pyramid", 0, 2, 1, 237},  {2, "Plane", 1, 1, 2, 169},
      {3, "Sphere", 0, 2, 3, 323},       {4, "Cylinder", 0, 2, 4, 423}, {5, "Cone", 0, 2, 5, 373},
      {6, "Guy", 0, 2, -1, 1863},        {7, "Teapot", 0, 2, -1, 554},  {8, "Matrix", 0, 0, 8, 6000},
      {11, "Disk", 1, 2, 11, 289},       {12, "DummyCam", 0, 0, -1, 37}, {13, "Hemisphere", 1, 0, 13, 174},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scene.ui.createType = c.kind;
    const int steps = Undoable();
    Down(100, 200);
    ASSERT_EQ(scene.GetCount(A_MESH), 1);
    EXPECT_EQ(Text(0, MeshF::Name), std::string(c.name) + "01");
    EXPECT_EQ(Text(0, MeshF::Kind), c.name);
    EXPECT_EQ(scene.GetInt(A_MESH, 0, MeshF::BackFace), c.backFaces);
    EXPECT_EQ(scene.GetInt(A_MESH, 0, MeshF::Shadow), c.shadow);
    EXPECT_EQ(scene.GetInt(A_MESH, 0, MeshF::PrimType), c.primType);
    EXPECT_EQ(scene.GetSafeCount(A_MESH, 0, MeshF::Vertices), c.vertices);
    EXPECT_EQ(scene.GetInt(A_MESH, 0, MeshF::Color) & ~0xFFFFFF, 0);
    EXPECT_EQ(scene.ui.toolType, 2);
    EXPECT_TRUE(LastRecordIs("CreateMesh", "MeshType", c.name));
    CreationCancel(&scene);
    EXPECT_EQ(scene.GetCount(A_MESH), 0);
    EXPECT_EQ(Undoable(), steps);
    EXPECT_FALSE(scene.holding);
  }
}

TEST_F(CreationTest, FirstBoxIsBox01AtTheWorldSizeAndTheNextTakesTheNextNumber) {
  scene.ui.createType = kPrimBox;
  Down(100, 200);
  EXPECT_EQ(Text(0, MeshF::Name), "Box01");
  const Vector s = Scale(0);
  EXPECT_NEAR(s.x, 1, 1e-6);
  EXPECT_NEAR(s.y, 1, 1e-6);
  EXPECT_NEAR(s.z, 1, 1e-6);
  const Vector o = Origin(0);
  EXPECT_DOUBLE_EQ(o.x, 10);
  EXPECT_DOUBLE_EQ(o.y, 20);
  std::unique_ptr<Thing> selected(GetSelectionThing(&scene));
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->GetMesh(), 0);
  EXPECT_EQ(Up(100, 200), 0);
  EXPECT_EQ(Up(100, 200), 1);
  EXPECT_EQ(LastStep(), "Created mesh object");
  const int first = scene.GetInt(A_MESH, 0, MeshF::Color);
  Down(300, 300);
  EXPECT_EQ(Text(1, MeshF::Name), "Box02");
  // The same geometry, one more mesh made: the tool's generator moved on.
  EXPECT_NE(scene.GetInt(A_MESH, 1, MeshF::Color), first);
  CreationCancel(&scene);
  scene.Begin(QM_BEGIN_TAG);
  scene.SetString("Box03", A_MESH, 0, MeshF::Name);
  scene.Accept("rename");
  Down(300, 300);
  EXPECT_EQ(Text(1, MeshF::Name), "Box01");
  CreationCancel(&scene);
}

// Position, then a uniform size making the largest extent twice the
// cursor's distance, then the height alone; one undo step in all.
TEST_F(CreationTest, CylinderStagesMakeOneStep) {
  scene.ui.createType = kPrimCylinder;
  const int steps = Undoable();
  Down(100, 100);
  Drag(120, 100);
  EXPECT_DOUBLE_EQ(Origin(0).x, 12);
  EXPECT_EQ(Up(120, 100), 0);
  EXPECT_EQ(scene.creationClickCount, 1);
  Drag(130, 95);  // 10 pixels from the anchor: extent 2 units
  Drag(125, 100);
  Vector s = Scale(0);
  EXPECT_DOUBLE_EQ(s.x, 1);
  EXPECT_DOUBLE_EQ(s.z, 1);
  EXPECT_EQ(Up(125, 100), 0);
  Drag(125, 70);
  s = Scale(0);
  EXPECT_DOUBLE_EQ(s.x, 1);
  EXPECT_DOUBLE_EQ(s.y, 1);
  EXPECT_DOUBLE_EQ(s.z, 3);
  EXPECT_DOUBLE_EQ(Origin(0).x, 12);
  EXPECT_EQ(Up(125, 70), 1);
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastStep(), "Created mesh object");
  EXPECT_EQ(scene.creationClickCount, 0);
  EXPECT_FALSE(scene.holding);
  scene.Undo(0);
  EXPECT_EQ(scene.GetCount(A_MESH), 0);
}

TEST_F(CreationTest, FinishingStagesByKind) {
  const struct {
    int kind, finalStage;
  } cases[] = {{9, 0}, {10, -1}, {2, 0}, {11, 0}, {0, 1}, {1, 1}, {8, 1}, {4, 2}, {5, 2},
               {3, 1}, {6, 1},   {7, 1},  {12, 1}, {13, 1}, {14, 1}, {20, 1}};
  for (const auto& c : cases) EXPECT_EQ(CreationFinalStage(c.kind), c.finalStage) << c.kind;
}

// The rectangle from the anchor to local (2, 8): plain, it is centred
// between them; with Shift, a 4 x 4 square with a corner at the anchor.
TEST_F(CreationTest, BoxRectangleAndShiftSquare) {
  scene.ui.createType = kPrimBox;
  for (bool shift : {false, true}) {
    SCOPED_TRACE(shift);
    Down(0, 0);
    SetHardwareModifierFlags(shift ? kModShift : 0);
    Drag(20, 80);
    const Vector s = Scale(0), o = Origin(0);
    EXPECT_DOUBLE_EQ(s.x, shift ? 4 : 2);
    EXPECT_DOUBLE_EQ(s.y, shift ? 4 : 8);
    EXPECT_NEAR(s.z, 1, 1e-6);
    EXPECT_DOUBLE_EQ(o.x, shift ? 2 : 1);
    EXPECT_DOUBLE_EQ(o.y, shift ? 2 : 4);
    SetHardwareModifierFlags(0);
    EXPECT_EQ(Up(20, 80), 0);
    Drag(20, 30);
    EXPECT_DOUBLE_EQ(Scale(0).z, 5);
    EXPECT_EQ(Up(20, 30), 1);
    scene.Undo(0);
  }
}

// A, then B fixed by a release, C only previewed: cancelling keeps A and B.
// Cancelled with A alone, the flex goes.
TEST_F(CreationTest, FlexKeepsItsFixedPointsWhenCancelled) {
  scene.ui.createType = kCreateFlex;
  const int flexes = scene.GetCount(A_FLEX), steps = Undoable();
  Down(10, 10);
  EXPECT_EQ(Up(10, 10), 0);
  Drag(50, 10);
  EXPECT_EQ(scene.GetSafeCount(A_FLEX, flexes, FlexF::SeedPoints), 2);
  EXPECT_EQ(Up(50, 10), 0);
  Drag(90, 10);
  EXPECT_EQ(scene.GetSafeCount(A_FLEX, flexes, FlexF::SeedPoints), 3);
  CreationCancel(&scene);
  ASSERT_EQ(scene.GetCount(A_FLEX), flexes + 1);
  ASSERT_EQ(scene.GetSafeCount(A_FLEX, flexes, FlexF::SeedPoints), 2);
  Vector b{};
  scene.Get(DT_VECTOR, &b, sizeof b, A_FLEX, flexes, FlexF::SeedPoints, 1);
  EXPECT_DOUBLE_EQ(b.x, 5);
  EXPECT_EQ(LastStep(), "Created new flex");
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_TRUE(LastRecordIs("CreateFlex"));
  EXPECT_EQ(scene.creationClickCount, 0);

  Down(10, 10);
  EXPECT_EQ(Up(10, 10), 0);
  Drag(10, 10);  // the cursor back on the last point adds none
  EXPECT_EQ(scene.GetSafeCount(A_FLEX, flexes + 1, FlexF::SeedPoints), 1);
  CreationCancel(&scene);
  EXPECT_EQ(scene.GetCount(A_FLEX), flexes + 1);
  EXPECT_EQ(Undoable(), steps + 1);
}

TEST_F(CreationTest, HelperPointFollowsTheCursorAndFinishesAtTheFirstRelease) {
  scene.ui.createType = kCreateHelper;
  scene.ui.toolType = 2;
  const int helpers = scene.GetCount(A_HELPER);
  Down(10, 20);
  EXPECT_TRUE(LastRecordIs("CreateHelperPt"));
  EXPECT_EQ(scene.ui.toolType, 0);
  Drag(40, 60);
  Drag(30, 50);
  EXPECT_EQ(Up(30, 50), 1);
  ASSERT_EQ(scene.GetCount(A_HELPER), helpers + 1);
  Vector p{};
  scene.Get(DT_VECTOR, &p, sizeof p, A_HELPER, helpers, HelpF::Pos);
  EXPECT_DOUBLE_EQ(p.x, 3);
  EXPECT_DOUBLE_EQ(p.y, 5);
  EXPECT_EQ(LastStep(), "Created mesh object");
}

// Making an object ends the create mode and hands the views a tool, so
// the next press asks for Create again; whether the creation then
// finishes, is cancelled (Escape) or is saved with the scene, the mode
// stays off.
TEST_F(CreationTest, TheObjectMadeEndsTheCreateMode) {
  const struct {
    int kind, tool;
    bool cancel;
  } cases[] = {{kPrimBox, 2, false}, {kPrimBox, 2, true}, {kPrimPlane, 2, false},
               {kCreateHelper, 0, false}, {kCreateFlex, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    scene.ui.createType = c.kind;
    scene.ui.createMshMode = 1;
    scene.ui.toolType = 1;
    Down(10, 20);
    EXPECT_EQ(scene.ui.createMshMode, 0);
    EXPECT_EQ(scene.ui.toolType, c.tool);
    Drag(40, 60);
    if (c.cancel) {
      CreationCancel(&scene);
    } else {
      while (Up(40, 60) == 0) Drag(40, 30);
    }
    EXPECT_EQ(scene.ui.createMshMode, 0);
    EXPECT_EQ(scene.ui.createType, c.kind) << "the kind stays chosen for the next Create";
    EXPECT_FALSE(scene.holding);
  }
}

// With a moving object active, the mesh is its child and the flex its
// flex, each placed where the cursor points in the world.
TEST_F(CreationTest, MovingObjectHostsWhatIsMade) {
  scene.Begin(QM_BEGIN_TAG);
  const ObjRef moving = scene.NewObject(1);
  PoseObject(moving, 0, {5, 0, 0});
  scene.SetDouble(20, A_OBJ, moving.row, ObjF::WorldSize);
  scene.Accept("object");
  scene.activeObject = moving;
  scene.ui.createType = kPrimSphere;
  Down(100, 200);
  EXPECT_EQ(scene.GetInt(A_MESH, 0, MeshF::Parent), moving.row);
  EXPECT_NEAR(Origin(0).x, 10, 1e-9);
  EXPECT_NEAR(Origin(0).y, 20, 1e-9);
  EXPECT_EQ(Up(100, 200), 0);
  EXPECT_EQ(Up(100, 200), 1);
  scene.ui.createType = kCreateFlex;
  const int f = scene.GetCount(A_FLEX);
  Down(100, 200);
  EXPECT_EQ(scene.GetInt(A_FLEX, f, FlexF::Object), moving.row);
  Vector a{};
  scene.Get(DT_VECTOR, &a, sizeof a, A_FLEX, f, FlexF::SeedPoints, 0);
  EXPECT_NEAR(a.x, 5, 1e-9);  // world 10 less the host's 5
  EXPECT_NEAR(a.y, 20, 1e-9);
  CreationCancel(&scene);
  EXPECT_EQ(scene.GetCount(A_FLEX), f);
}

// A custom file that reads as nothing gives an empty mesh that is still
// named and placed; sizing it keeps its scale instead of an infinite one.
TEST_F(CreationTest, EmptyCustomMeshKeepsItsScale) {
  FileAndBoxes files;
  AddCustom(files.Write("Crate.3.txt", "not a mesh\n"));
  scene.ui.createType = kCustomMeshKindBase;
  Down(100, 100);
  ASSERT_EQ(scene.GetCount(A_MESH), 1);
  EXPECT_EQ(Text(0, MeshF::Kind), "Crate.3");
  EXPECT_EQ(Text(0, MeshF::Name), "Crate.301");
  EXPECT_EQ(scene.GetInt(A_MESH, 0, MeshF::Shadow), 2);
  EXPECT_TRUE(LastRecordIs("CreateMesh", "MeshType", "(custom)"));
  EXPECT_EQ(Up(100, 100), 0);
  Drag(130, 100);
  const Vector s = Scale(0);
  EXPECT_NEAR(s.x, 1, 1e-6);
  EXPECT_NEAR(s.y, 1, 1e-6);
  EXPECT_NEAR(s.z, 1, 1e-6);
  EXPECT_EQ(Up(130, 100), 1);
  EXPECT_EQ(LastStep(), "Created mesh object");
}

// A remembered custom kind past the list (or any unknown kind) makes
// nothing: no hold, no row, and the rest of the gesture is harmless.
TEST_F(CreationTest, KindThatCannotBeMadeDoesNothing) {
  for (int kind : {kCustomMeshKindBase, kCustomMeshKindBase + 5, 99, -1}) {
    SCOPED_TRACE(kind);
    scene.ui.createType = kind;
    const int steps = Undoable();
    Down(10, 10);
    EXPECT_FALSE(scene.holding);
    Drag(20, 20);
    EXPECT_EQ(Up(20, 20), 1);
    CreationCancel(&scene);
    EXPECT_EQ(scene.GetCount(A_MESH), 0);
    EXPECT_EQ(Undoable(), steps);
  }
}

}  // namespace

namespace {

// A press while another change is open makes nothing, and the release and
// cancel that follow neither accept nor drop that change.
TEST_F(CreationTest, AnotherOpenChangeIsLeftAlone) {
  scene.ui.createType = kPrimBox;
  scene.Begin(QM_BEGIN_TAG);
  const int steps = Undoable();
  Down(10, 10);
  EXPECT_EQ(scene.GetCount(A_MESH), 0);
  Drag(20, 20);
  EXPECT_EQ(Up(20, 20), 1);
  EXPECT_TRUE(scene.holding);
  CreationCancel(&scene);
  EXPECT_TRUE(scene.holding);
  EXPECT_EQ(Undoable(), steps);
  scene.Cancel();
}

}  // namespace

namespace {

// The matrix is rebuilt as its rectangle changes the scale, so that its
// markers keep one size in the world: marker 0's corner vertex sits d / s
// from the marker's centre on each axis, d = multiplier · |s| / 10.
TEST_F(CreationTest, MatrixMarkersFollowTheScale) {
  scene.ui.createType = kPrimMatrix;
  Down(0, 0);
  Drag(20, 80);  // scale (2, 8, 1)
  const double d = PrefDouble(177) * std::sqrt(4.0 + 64.0 + 1.0) / 10;
  const Vector corner = VertexOf(0, 1);
  EXPECT_NEAR(corner.x, -0.5 - d / 2, 1e-9);
  EXPECT_NEAR(corner.y, -0.5 - d / 8, 1e-9);
  CreationCancel(&scene);
}

}  // namespace
