// Test fixture of the brush modes: a view ten units above the ground
// looking straight down, 90 degrees across a 200 x 100 client, where pixel
// centres lie half a pixel off the view's axis; an 11 x 5 grid of vertices
// one unit apart on the ground, shifted by that half pixel so that grid
// point (x, y) projects exactly to pixel (100 + 10 x, 50 - 10 y), facing the
// eye, owned by a
// GeoH root with one child selected; no hold open; a driven brush clock;
// and picking that finds nothing (no GL).
#pragma once

#include <algorithm>
#include <memory>

#include "core/base/globals.h"
#include "geoh/geohweights.h"
#include "geoh/tests/geohfixture.h"
#include "mesh/data/meshrow.h"
#include "persp/perbrush.h"
#include "persp/perspentry.h"
#include "persp/perspect.h"
#include "platform/message.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "scene/viewstate.h"

inline double gBrushTestNow = 0;

class BrushModeTest : public GeoHTest {
 protected:
  static constexpr int kCols = 11, kRows = 5;
  static void SetUpTestSuite() {
    GeoHTest::SetUpTestSuite();
    InitApplication(0);
  }
  void SetUp() override {
    GeoHTest::SetUp();
    savedPick = PickPerspectThing;
    PickPerspectThing = [](Perspect*, int, int, int) -> Thing* { return nullptr; };
    savedSettings = TheToolSettings;
    TheToolSettings.fuzRad = 40, TheToolSettings.fuzStr = 100, TheToolSettings.fuzFlow = 1;
    TheToolSettings.softenRange = 10, TheToolSettings.relaxKernel = 1;
    TheToolSettings.airbrushThru = 0, TheToolSettings.airbrushUpdating = 0;
    TheToolSettings.smudgeSoftly = 0, TheToolSettings.lockRelaxBoundary = 0;
    gBrushTestNow = 0;
    SetBrushClockForTest([] { return gBrushTestNow; });
    savedPool = ThePool;
    ThePool = nullptr;

    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    const double down[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
    std::copy(down, down + 12, view->viewLocation);
    view->fov = 3.14159265358979323846 / 2;
    view->clientWidth = 200, view->clientHeight = 100;
    view->lockObject = -1;
    view->nearClip = 0.1;

    std::vector<Vector> v;
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kCols; ++x) v.push_back({x - 5 + 0.05, y - 2 - 0.05, 0});
    std::vector<Face> f;
    for (int y = 0; y + 1 < kRows; ++y)
      for (int x = 0; x + 1 < kCols; ++x) {
        const int a = y * kCols + x;
        f.push_back({7, {a, a + 1, a + kCols + 1}});
        f.push_back({7, {a, a + kCols + 1, a + kCols}});
      }
    mesh = MeshWith(v, f);
    root = NewGeoH();
    SetMeshParent(&scene, mesh, root.row);
    child = NewGeoH(root);
    ObjThing select(&scene, child.row);
    SelectThing(&scene, &select);
    scene.Accept("setup");
  }
  void TearDown() override {
    ThePool = savedPool;
    SetBrushClockForTest(nullptr);
    TheToolSettings = savedSettings;
    PickPerspectThing = savedPick;
    view.reset();
    GeoHTest::TearDown();
  }
  // Vertex of the grid point (x, y), x in -5 .. 5, y in -2 .. 2, and its pixel.
  static int V(int x, int y) { return (y + 2) * kCols + (x + 5); }
  static int Px(double x) { return static_cast<int>(100 + 10 * x); }
  static int Py(double y) { return static_cast<int>(50 - 10 * y); }
  int VertexCount() { return kCols * kRows; }
  std::vector<float> ChildWeights() { return WeightsOf(child, VertexCount()); }
  // Lists weights on the child (an accepted step of its own).
  void GiveChild(const std::vector<std::pair<int, float>>& weights) {
    scene.Begin(QM_BEGIN_TAG);
    std::vector<uint8_t> mask(VertexCount(), 0);
    std::vector<float> w(VertexCount(), 0.0f);
    for (auto [v, x] : weights) mask[v] = x > 0, w[v] = x;
    SetGeoHVertexWeights(&scene, child, mesh, mask.data(), w.data());
    scene.Accept("weights");
  }
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }

  std::unique_ptr<Perspect> view;
  int mesh = -1;
  ObjRef root, child;
  ToolSettings savedSettings;
  ParallelPool* savedPool = nullptr;
  Thing* (*savedPick)(Perspect*, int, int, int) = nullptr;
};
