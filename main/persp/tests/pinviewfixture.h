// Test fixture of the pin mode and pin drawing: the scene's camera ten units
// above the ground looking straight down, 90 degrees across a 200 x 100
// client locked to it, images of aspect 2: pixel (x, y) sees ground point
// (10 (x + 0.5) / 100 - 10, 5 - 10 (y + 0.5) / 100), image point
// ((x + 0.5) / 100 - 1, (y + 0.5) / 50 - 1). On the ground lies a 16 x 8
// quad made of a 8 x 4 one scaled by (2, 2, 1).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mesh/meshnormals.h"
#include "mesh/meshray.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "mesh/tests/meshfixture.h"
#include "persp/permodeplace.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "persp/perspsample.h"
#include "scene/selection.h"
#include "scene/thing.h"

class PinViewTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    ThePerspMeshWorldTransform = GetMeshWorldTransform;
    ThePerspPlaceMeshOps = {IntersectFacetPlane, GetHitDetails, GetMeshVertexNormal, SetMeshWorldTransform};
    ThePerspMeshSelection.isSelected = IsMeshSelected;
    PerspMeshOps ops;
    ops.runPins = [](QilI*, int mesh) {
      solves.push_back(mesh);
      return 1;
    };
    InstallPerspMeshOps(ops);
    solves.clear();
    PoseObject(cam, 0, {0, 0, 10});
    scene.SetObjFOV(cam, 0, 1, 2 * std::atan(1.0));
    scene.SetDouble(2, A_SHOT, 0, ShotF::ImageAspect);
    scene.Get(DT_LONG, &shotId, sizeof shotId, A_SHOT, 0, ShotF::UniqueId);
    view = new Perspect(nullptr, &scene, 13, nullptr);
    const double down[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
    std::copy(down, down + 12, view->viewLocation);
    view->fov = 2 * std::atan(1.0);
    view->clientWidth = 200, view->clientHeight = 100;
    view->lockObject = cam.row;
    view->showSolid = 1;
    view->showHandles = 0;  // the selected mesh's handles would cover the pins' row
    mode = FindPerspectMode("Create/edit pins", 0);
    view->activeMode = mode;
    quad = Quad();
  }
  void TearDown() override {
    delete view;
    InstallPerspMeshOps(PerspMeshOps{});
    ThePerspMeshWorldTransform = nullptr;
    ThePerspPlaceMeshOps = {};
    ThePerspMeshSelection = {};
    MeshTest::TearDown();
  }
  int Quad() {
    const int m = MeshWith({{-4, -2, 0}, {4, -2, 0}, {4, 2, 0}, {-4, 2, 0}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
    const Vector k{2, 2, 1}, lo{-4, -2, 0}, hi{4, 2, 0};
    scene.Set(DT_VECTOR, &k, sizeof k, A_MESH, m, MeshF::Scale);
    scene.Set(DT_VECTOR, &lo, sizeof lo, A_MESH, m, MeshF::BoxLow);
    scene.Set(DT_VECTOR, &hi, sizeof hi, A_MESH, m, MeshF::BoxHigh);
    return m;
  }
  // Gives the mesh these pins on the shot at the frame, selected.
  void Pins(int m, int frame, const std::vector<std::pair<Vector, Point>>& pins) {
    scene.Set(DT_LONG, &shotId, sizeof shotId, A_MESH, m, MeshF::PinShot);
    scene.SetInt(frame, A_MESH, m, MeshF::PinFrame);
    for (size_t i = 0; i < pins.size(); ++i) {
      scene.Set(DT_VECTOR, &pins[i].first, sizeof(Vector), A_MESH, m, MeshF::PinVertices, int(i));
      scene.Set(DT_POINT, &pins[i].second, sizeof(Point), A_MESH, m, MeshF::PinImage, int(i));
    }
    std::unique_ptr<Thing> item(MakeCheckedThing(&scene, KIND_MESH, m));
    SelectThing(&scene, item.get());
  }
  Vector PinPoint(int m, int i) {
    Vector v{0, 0, 0};
    scene.Get(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::PinVertices, i);
    return v;
  }
  Point PinMark(int m, int i) {
    Point p{0, 0};
    scene.Get(DT_POINT, &p, sizeof p, A_MESH, m, MeshF::PinImage, i);
    return p;
  }
  int PinCount(int m) { return scene.GetSafeCount(A_MESH, m, MeshF::PinVertices); }
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }

  static inline std::vector<int> solves;
  Perspect* view = nullptr;
  PerspectMode* mode = nullptr;
  int quad = -1;
  int64_t shotId = 0;
};
