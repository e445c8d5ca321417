// Roto splines for tests: a spline of shot 0 owned by an object, enabled
// from a frame, with its control points 2 and up at the given (u, v), the
// u already scaled by the image aspect, all corners (a polygon); no points
// give a box well beyond the frame.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

// Appends the spline to shot 0's spline list.
inline void ListSplineOnShot(QilI& scene, int sp) {
  if (scene.GetSafeType(A_SHOT, 0, ShotF::Splines) != DT_LIS) {
    const int none = -1;
    scene.NewList(DT_INT, &none, 4, A_SHOT, 0, ShotF::Splines);
  }
  scene.Set(DT_INT, &sp, 4, A_SHOT, 0, ShotF::Splines, scene.GetCount(A_SHOT, 0, ShotF::Splines));
}

inline int AddRotoSpline(QilI& scene, int object, const std::vector<std::pair<float, float>>& outline,
                         int enabledFrom = 0, int ignored = 0) {
  const int sp = scene.GetSafeCount(A_SPLINE);
  scene.NewNodeTab(A_SPLINE, sp);
  scene.NewNodeTab(A_SPLINEVTX, sp);
  scene.SetInt(object, A_SPLINE, sp, SplF::Object);
  scene.SetInt(0, A_SPLINE, sp, SplF::Shot);
  scene.SetInt(ignored, A_SPLINE, sp, SplF::Ignored);
  const uint32_t on = MakeEnable(enabledFrom, true);
  scene.NewList(DT_ENABLE, &on, 4, A_SPLINE, sp, SplF::Enables);
  scene.Set(DT_ENABLE, &on, 4, A_SPLINE, sp, SplF::Enables, 0);
  // The centre at the origin, its handle (1, 0): outline points as given.
  std::vector<std::pair<float, float>> points{{0, 0}, {1, 0}};
  if (outline.empty()) points.insert(points.end(), {{-9, -9}, {9, -9}, {9, 9}, {-9, 9}});
  points.insert(points.end(), outline.begin(), outline.end());
  const int corner = 1;
  scene.NewList(DT_INT, &corner, 4, A_SPLINE, sp, SplF::PointFlags);
  for (int i = 0; i < static_cast<int>(points.size()); ++i) scene.SetInt(corner, A_SPLINE, sp, SplF::PointFlags, i);
  for (int i = 0; i < static_cast<int>(points.size()); ++i) {
    const RotoKey key{0, points[i].first, points[i].second};
    scene.NewList(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, sp, i);
    scene.Set(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, sp, i, 0);
  }
  ListSplineOnShot(scene, sp);
  return sp;
}

// Four overlapping wavy blobs of 48 points covering most of a 16:9 frame,
// owned by `object`: the shapes of the roto matte benchmark.
inline void AddFourRotoBlobs(QilI& scene, int object) {
  for (int s = 0; s < 4; ++s) {
    std::vector<std::pair<float, float>> outline;
    for (int k = 0; k < 48; ++k) {
      const double t = k * 2 * M_PI / 48, r = 0.45 + 0.1 * std::sin(5 * t + s);
      outline.emplace_back(static_cast<float>((s % 2 ? 0.6 : -0.6) * 16 / 9 + r * std::cos(t) * 16 / 9),
                           static_cast<float>((s / 2 ? 0.4 : -0.4) + r * std::sin(t)));
    }
    AddRotoSpline(scene, object, outline);
  }
}
