// "Assemble mesh": the new mesh and its name, one vertex per tracker, the
// triangles from the third click on (which edge, which winding), the
// deselecting click, and the refusal of a click on nothing.
#include "persp/permodeassemble.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mesh/data/meshgeom.h"
#include "mesh/meshlinks.h"
#include "mesh/data/meshsel.h"
#include "mesh/tests/meshfixture.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "persp/perspmeshops.h"
#include "persp/perspsample.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "scene/selection.h"
#include "scene/thing.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Ten units above the ground looking straight down, 90 degrees across a
// 200 x 100 client: pixel (100 + 10 x, 50 - 10 y) sees ground point (x, y).
class AssembleTest : public MeshTest {
 protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    InitApplication(0);
  }
  void SetUp() override {
    MeshTest::SetUp();
    SetHardwareModifierFlags(0);
    PerspMeshOps ops;
    ops.createMesh = CreateMesh;
    ops.setParent = SetMeshParent;
    ops.setVertexWorldPos = SetMeshVertexWorldPos;
    ops.setVertexSelected = SetMeshVertexSelected;
    ops.clearVertexSelection = ClearMeshVertexSelection;
    ops.clearFaceSelection = ClearMeshFaceSelection;
    ops.setFaceSelected = SetMeshFaceSelected;
    ops.linkVertexToTracker = LinkVertexToTracker;
    InstallPerspMeshOps(ops);
    ThePerspMeshWorldTransform = GetMeshWorldTransform;
    savedPick = PickPerspectThing;
    PickPerspectThing = [](Perspect* view, int x, int y, int) -> Thing* {
      const auto it = Trackers().find({x, y});
      return it == Trackers().end() ? nullptr : MakeCheckedThing(view->scene, KIND_TRACKER, it->second);
    };
    Trackers().clear();
    view = new Perspect(nullptr, &scene, 13, nullptr);
    const double down[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
    std::copy(down, down + 12, view->viewLocation);
    view->fov = kPi / 2;
    view->clientWidth = 200, view->clientHeight = 100;
    view->lockObject = -1;
    view->worldSize = 100;
    scene.SetInt(-1, A_SCENE, ScnF::EditMesh);
  }
  void TearDown() override {
    delete view;
    PickPerspectThing = savedPick;
    InstallPerspMeshOps(PerspMeshOps{});
    ThePerspMeshWorldTransform = nullptr;
    MeshTest::TearDown();
  }
  static std::map<std::pair<int, int>, int>& Trackers() {
    static std::map<std::pair<int, int>, int> trackers;
    return trackers;
  }
  // A solved tracker on the ground at (x, y); its pixel.
  std::pair<int, int> TrackerAt(double x, double y) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
    const Vector p{x, y, 0};
    scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
    const std::pair<int, int> pixel{static_cast<int>(std::lround(100 + 10 * x)), static_cast<int>(std::lround(50 - 10 * y))};
    Trackers()[pixel] = t;
    return pixel;
  }
  void Ready() {
    if (scene.holding) scene.Accept("setup");
  }
  int Click(std::pair<int, int> at, int flags = 0) { return FindPerspectMode("Assemble mesh", 0)->ButtonDown(view, at.first, at.second, flags); }
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  std::vector<int> Selected(int m) { return Ints(A_MESH, m, MeshF::SelVertices); }
  Face FaceAt(int m, int i) {
    Face f{};
    scene.Get(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, i);
    return f;
  }
  // The face's normal points up, towards the camera.
  bool FacesCamera(int m, const Face& f) {
    const Vector a = VertexOf(m, f.v[0]), b = VertexOf(m, f.v[1]), c = VertexOf(m, f.v[2]);
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0;
  }

  Perspect* view = nullptr;
  Thing* (*savedPick)(Perspect*, int, int, int) = nullptr;
};

TEST_F(AssembleTest, ClicksBuildAMeshTriangleByTriangle) {
  SetName(MeshWith({}), "TrkMesh01");
  const auto a = TrackerAt(0, 0), b = TrackerAt(3, 0), c = TrackerAt(0, 3), d = TrackerAt(3, 3);
  Ready();
  EXPECT_EQ(Click(a), 0);
  const int m = scene.GetEditMesh();
  ASSERT_EQ(m, 1);
  EXPECT_EQ(Name(m), "TrkMesh02");
  Str kind;
  scene.GetString(&kind, A_MESH, m, MeshF::Kind);
  EXPECT_STREQ(kind.Text(), "TrackerMesh");
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Parent), -1);  // the camera is active
  EXPECT_EQ(LastStep(), "Assemble mesh");
  EXPECT_EQ(Selected(m), std::vector<int>{0});
  EXPECT_EQ(FindLinkedTracker(&scene, m, 0, 0), Trackers()[a]);
  // Clicked in the order that would wind clockwise seen from above.
  Click(c);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Faces), 0);
  Click(b);
  ASSERT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Faces), 1);
  EXPECT_TRUE(FacesCamera(m, FaceAt(m, 0)));
  EXPECT_EQ(Selected(m), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelFaces), std::vector<int>{0});
  // The fourth, beyond edge (1, 2): vertex 0 drops out.
  Click(d);
  ASSERT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Faces), 2);
  const Face f = FaceAt(m, 1);
  EXPECT_TRUE(FacesCamera(m, f));
  EXPECT_EQ(f.v[2], 3);
  EXPECT_EQ(std::min(f.v[0], f.v[1]), 1);
  EXPECT_EQ(std::max(f.v[0], f.v[1]), 2);
  EXPECT_EQ(Selected(m), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 4);
}

TEST_F(AssembleTest, ReusesDeselectsAndRefuses) {
  const auto a = TrackerAt(0, 0), b = TrackerAt(3, 0);
  Ready();
  Click(a);
  Click(b);
  const int m = scene.GetEditMesh();
  // A selected vertex: only deselected, one step of its own.
  Click(b);
  EXPECT_EQ(LastStep(), "Deselect vertex");
  EXPECT_EQ(Selected(m), std::vector<int>{0});
  // Again: reused, not a new vertex; Control starts again from it alone.
  Click(b, 8);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 2);
  EXPECT_EQ(Selected(m), std::vector<int>{1});
  // On nothing: no step, nothing changes.
  const std::string before = LastStep();
  EXPECT_EQ(Click({5, 5}), 0);
  EXPECT_FALSE(scene.holding);
  EXPECT_EQ(LastStep(), before);
  EXPECT_EQ(scene.GetSafeCount(A_MESH), 1);
}

// The click's place against triangle ABC of the three selected vertices.
TEST_F(AssembleTest, EdgeOfTheTriangleByTheClick) {
  const struct {
    const char* what;
    Vector a, b, c, q;
    int keptA, keptB;   // the face's pair
    size_t selected;    // vertices selected after
  } cases[] = {
      {"inside: the lowest two, four stay selected", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 0}, 0, 1, 4},
      {"equal angles: the earlier edge", {2, 0, 0}, {0, 0, 0}, {0, 2, 0}, {-1, -1, 0}, 0, 1, 3},
      {"beyond B-C", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {3, 3, 0}, 1, 2, 3},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    std::pair<int, int> px[4] = {TrackerAt(c.a.x, c.a.y), TrackerAt(c.b.x, c.b.y), TrackerAt(c.c.x, c.c.y),
                                 TrackerAt(c.q.x, c.q.y)};
    Ready();
    Click(px[0]);
    Click(px[1]);
    Click(px[2]);
    const int m = scene.GetEditMesh();
    // Select all three again (the third click made a face with the first two).
    ASSERT_EQ(Selected(m).size(), 3u) << c.what;
    Click(px[3]);
    ASSERT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Faces), 2) << c.what;
    const Face f = FaceAt(m, 1);
    EXPECT_EQ(f.v[2], 3) << c.what;
    EXPECT_EQ(std::min(f.v[0], f.v[1]), std::min(c.keptA, c.keptB)) << c.what;
    EXPECT_EQ(std::max(f.v[0], f.v[1]), std::max(c.keptA, c.keptB)) << c.what;
    EXPECT_TRUE(FacesCamera(m, f)) << c.what;
    EXPECT_EQ(Selected(m).size(), c.selected) << c.what;
  }
}

TEST_F(AssembleTest, MovingObjectParentsTheNewMesh) {
  const ObjRef moving = scene.NewObject(1);
  scene.activeObject = moving;
  const int t = scene.CreateTracker(moving.row);
  scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
  Trackers()[{100, 50}] = t;
  Ready();
  Click({100, 50});
  EXPECT_EQ(scene.GetInt(A_MESH, scene.GetEditMesh(), MeshF::Parent), moving.row);
}

}  // namespace
