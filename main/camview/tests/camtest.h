// A small scene for the camera view's tests: one camera at the origin
// looking along -Z, its shot with a given image aspect, and a camera view
// without a window at a given client size.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "camview/camview.h"
#include "camview/map3d.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

// A frame of four colours: red above, blue below, with some green on the
// right; 16 bits a channel when `deep`.
inline ImgBuffer* QuadrantFrame(int w, int h, bool deep = false) {
  ImgBuffer* frame = deep ? NewGeneric48(w, h, nullptr, 1) : NewGeneric24(w, h, nullptr, 1);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool top = y < h / 2, left = x < w / 2;
      row[x * 3 + 0] = top ? 0 : 255;   // blue below
      row[x * 3 + 1] = left ? 0 : 128;  // some green on the right
      row[x * 3 + 2] = top ? 255 : 0;   // red above
    }
    frame->PutRow8(0, y, w, row.data());
  }
  return frame;
}

class CamTest : public ::testing::Test {
 protected:
  CamTest() : scene(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    SetAspect(16.0 / 9.0);
    SetPose(0, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}});
    scene.SetObjFOV(cam, 0, 1, 2 * std::atan(1.0));  // 90 degrees: focal factor 1
  }
  void TearDown() override { scene.mondoDepth--; }

  void SetAspect(double a) { scene.SetDouble(a, A_SHOT, 0, ShotF::ImageAspect); }
  void SetPose(int frame, const Transform& camToWorld) {
    OldTransformKey key{};
    key.xform = camToWorld;
    key.state = 2;
    scene.SetObjPose(cam, frame, &key, kPathSolved);
  }
  // A windowless view of the camera: image w x h in a client cw x ch.
  void MakeView(int w, int h, int cw, int ch) {
    view = std::make_unique<CamView>(&scene, nullptr, 0);
    view->clientW = cw;
    view->clientH = ch;
    view->UpdateImageGeometry(w, h);
  }

  // Square pixels, an image of n x n filling a client area of n x n.
  void SquareView(int n) {
    SetAspect(1.0);
    MakeView(n, n, n, n);
  }
  // The square view of the active camera's object with trackers shown.
  void ActiveSquareView(int n) {
    SquareView(n);
    scene.activeObject.row = cam.row;
    int row = cam.row;
    view->SetObject(&row);
    view->UpdateImageGeometry(n, n);
    scene.viewFlags |= 1u << 5;
  }
  // A shown 2-D curve on the camera's images through the points at frame 0,
  // on from frame `on`, off from frame `off`.
  int AddCurve(const std::vector<std::pair<float, float>>& points, int on, int off) {
    const int c = scene.GetSafeCount(A_CURVE);
    scene.NewNodeTab(A_CURVE, c);
    scene.NewNodeTab(A_CURVEVTX, c);
    scene.SetInt(cam.row, A_CURVE, c, CurveF::Object);
    scene.SetInt(1, A_CURVE, c, CurveF::Visible);
    scene.SetInt(-1, A_CURVE, c, CurveF::Flex);
    const uint32_t from = MakeEnable(on, true), until = MakeEnable(off, false);
    scene.NewList(DT_ENABLE, &from, 4, A_CURVE, c, CurveF::Enables);
    scene.Set(DT_ENABLE, &from, 4, A_CURVE, c, CurveF::Enables, 0);
    scene.Set(DT_ENABLE, &until, 4, A_CURVE, c, CurveF::Enables, 1);
    for (int k = 0; k < static_cast<int>(points.size()); ++k) {
      const RotoKey key{1, points[k].first, points[k].second};
      scene.NewList(DT_ROTOKEY, &key, sizeof key, A_CURVEVTX, c, k);
      scene.Set(DT_ROTOKEY, &key, sizeof key, A_CURVEVTX, c, k, 0);
    }
    return c;
  }
  // A shown flex through seed points (world coordinates, or the host's
  // when it has one).
  int AddFlex(const std::vector<Vector>& seeds, int host = -1) {
    const int f = scene.GetSafeCount(A_FLEX);
    scene.NewNodeTab(A_FLEX, f);
    scene.SetInt(1, A_FLEX, f, FlexF::Shown);
    scene.SetInt(host, A_FLEX, f, FlexF::Object);
    scene.NewList(DT_VECTOR, &seeds[0], sizeof seeds[0], A_FLEX, f, FlexF::SeedPoints);
    for (int i = 0; i < static_cast<int>(seeds.size()); ++i)
      scene.Set(DT_VECTOR, &seeds[i], sizeof seeds[i], A_FLEX, f, FlexF::SeedPoints, i);
    return f;
  }
  // The view's camera mapping at the frame.
  std::unique_ptr<Map3DCamView> MakeMap(int frame) {
    auto map = std::make_unique<Map3DCamView>(view.get());
    ObjRef c = cam;
    map->Setup(nullptr, frame, &c);
    return map;
  }

  QilI scene;
  ObjRef cam;
  std::unique_ptr<CamView> view;
};
