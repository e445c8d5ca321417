// The relax brush in the view: it relaxes by time, not by mouse events, at
// a rate set by flow; a locked edge stays; the stroke is one step and
// Cancel puts the mesh back exactly; a press on another mesh only selects
// it; without a target nothing starts.
#include "geoh/relaxpmode.h"

#include <gtest/gtest.h>

#include "geoh/tests/brushfixture.h"

namespace {

// Drives the relax brush through press, drag and release against a clock the tests set by hand,
// then reads the vertices back from the scene. Lift gives a test a known mesh shape as a finished
// step, so the brush's own step comes after it. The clock must be set before a press and moved on
// before each drag, since the time between them decides how far vertices move. Strokes end in a
// release or a cancel, after which the scene must no longer be held.
class RelaxModeTest : public BrushModeTest {
 protected:
  // Flattens the grid back to its place and lifts vertices (an accepted
  // step of its own).
  void Lift(const std::vector<std::pair<int, double>>& lifts) {
    scene.Begin(QM_BEGIN_TAG);
    // Every vertex is rewritten, not just the lifted ones, because tests that loop reuse one mesh
    // that the previous stroke has already changed.
    for (int y = -2; y <= 2; ++y)
      for (int x = -5; x <= 5; ++x) {
        const Vector p{x + 0.05, y - 0.05, 0};
        scene.Set(DT_VECTOR, &p, sizeof p, A_MESH, mesh, MeshF::Vertices, V(x, y));
      }
    for (auto [v, z] : lifts) {
      Vector p = VertexOf(mesh, v);
      p.z = z;
      scene.Set(DT_VECTOR, &p, sizeof p, A_MESH, mesh, MeshF::Vertices, v);
    }
    scene.Accept("lift");
  }
  std::vector<Vector> Vertices() {
    std::vector<Vector> out;
    for (int v = 0; v < VertexCount(); ++v) out.push_back(VertexOf(mesh, v));
    return out;
  }
  RelaxPMode relax;
};

TEST_F(RelaxModeTest, HoldingStillRelaxesByTimeAtTheFlowsRate) {
  // The expected heights fit a fall of 0.2 * 10^flow per second from 1.0: flow 1 loses 0.1 in 0.05
  // s and 0.5 in 0.25 s, while flow 2 loses the whole 1.0 in 0.05 s.
  const struct {
    double flow, seconds, z;
  } kCases[] = {{1, 0.05, 0.9}, {2, 0.05, 0.0}, {0, 0.05, 0.99}, {1, 0.25, 0.5}};
  for (const auto& c : kCases) {
    Lift({{V(0, 0), 1.0}});
    TheToolSettings.fuzFlow = c.flow;
    gBrushTestNow = 10;
    ASSERT_EQ(relax.ButtonDown(view.get(), Px(0), Py(0), 0), 1);
    EXPECT_EQ(VertexOf(mesh, V(0, 0)).z, 1.0) << "the press's own step lasts no time";
    EXPECT_EQ(relax.stroke.strokeTimer, 1);
    gBrushTestNow = 10 + c.seconds;
    relax.Drag(view.get(), Px(0), Py(0), 0);
    relax.ButtonUp(view.get(), Px(0), Py(0), 0);
    EXPECT_NEAR(VertexOf(mesh, V(0, 0)).z, c.z, 1e-3) << c.flow << " " << c.seconds;
    EXPECT_EQ(VertexOf(mesh, V(5, 2)).z, 0.0) << "outside the brush nothing moves";
    EXPECT_EQ(LastStep(), "Relax Mesh");
    EXPECT_EQ(scene.holding, 0);
    EXPECT_FALSE(relax.stroke.vis);
  }
}

TEST_F(RelaxModeTest, ALockedEdgeStaysWhileTheInsideMoves) {
  std::vector<std::pair<int, double>> bumps;
  // A checkerboard: odd x + y is raised to 0.1, even stays at 0, so each vertex differs in height
  // from its direct neighbours and has somewhere to move.
  for (int y = -2; y <= 2; ++y)
    for (int x = -5; x <= -2; ++x) bumps.push_back({V(x, y), 0.1 * ((x + y) & 1)});
  for (int lock : {1, 0}) {
    Lift(bumps);
    TheToolSettings.lockRelaxBoundary = lock;
    const std::vector<Vector> before = Vertices();
    gBrushTestNow = 0;
    relax.ButtonDown(view.get(), Px(-4), Py(0), 0);
    gBrushTestNow = 0.2;
    relax.Drag(view.get(), Px(-4), Py(0), 0);
    relax.ButtonUp(view.get(), Px(-4), Py(0), 0);
    const std::vector<Vector> after = Vertices();
    // One check serves both passes: with lock 1 the height at x = -5, the grid's edge, must be
    // unchanged, with lock 0 it must differ.
    EXPECT_EQ(after[V(-5, 0)].z != before[V(-5, 0)].z, !lock) << "boundary, lock " << lock;
    EXPECT_NE(after[V(-4, 0)].z, before[V(-4, 0)].z) << "inside, lock " << lock;
  }
}

TEST_F(RelaxModeTest, CancelPutsTheMeshBackExactly) {
  Lift({{V(0, 0), 0.3}, {V(1, 0), -0.7}, {V(0, 1), 0.11}});
  const std::vector<Vector> before = Vertices();
  gBrushTestNow = 0;
  relax.ButtonDown(view.get(), Px(0), Py(0), 0);
  for (int i = 1; i <= 3; ++i) {
    gBrushTestNow = 0.1 * i;
    relax.Drag(view.get(), Px(i), Py(0), 0);
  }
  // Without a real change before the cancel, the comparisons below would pass trivially.
  ASSERT_NE(VertexOf(mesh, V(0, 0)).z, 0.3);
  relax.Cancel(view.get());
  EXPECT_EQ(scene.holding, 0);
  const std::vector<Vector> after = Vertices();
  for (int v = 0; v < VertexCount(); ++v) {
    EXPECT_EQ(after[v].x, before[v].x) << v;
    EXPECT_EQ(after[v].y, before[v].y) << v;
    EXPECT_EQ(after[v].z, before[v].z) << v;
  }
  EXPECT_EQ(scene.GetSafeCount(A_MESH, mesh, MeshF::Normals), 0) << "a mesh without normals gets none";
  EXPECT_TRUE(view->lassoPoints.empty());
}

TEST_F(RelaxModeTest, APressOnAnotherMeshOnlySelectsIt) {
  scene.Begin(QM_BEGIN_TAG);
  const int other = MeshWith({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{7, {0, 1, 2}}});
  scene.Accept("other");
  // Static, so that the lambda can read it without a capture.
  static int gOther;
  gOther = other;
  PickPerspectThing = [](Perspect* v, int, int, int) -> Thing* { return new MeshThing(v->scene, gOther); };
  EXPECT_EQ(relax.ButtonDown(view.get(), Px(0), Py(0), 0), 0);
  EXPECT_EQ(LastStep(), "Select different mesh");
  std::unique_ptr<Thing> selected(GetSelectionThing(&scene));
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->GetMesh(), other);
  EXPECT_EQ(scene.holding, 0);
}

TEST_F(RelaxModeTest, WithoutATargetNothingStarts) {
  scene.Begin(QM_BEGIN_TAG);
  scene.DeselectAll();
  scene.Accept("none");
  EXPECT_EQ(relax.ButtonDown(view.get(), Px(0), Py(0), 0), 0);
  EXPECT_EQ(scene.holding, 0);
  EXPECT_FALSE(relax.stroke.vis);
}

}  // namespace
