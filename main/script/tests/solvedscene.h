// A solved scene made for exporter tests and benchmarks: the new scene's
// camera keyed at every frame of a 640 x 480 shot (a dolly with a slow pan,
// tilt and roll, 40 degrees wide), its trackers solved at points spread
// over the middle frame's view, each tracked at its exact projection.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/objaxs.h"
#include "scene/qili.h"

namespace solvedscene {

constexpr int kWidth = 640, kHeight = 480;
constexpr double kAspect = 4.0 / 3, kPlate = 36;
constexpr double kDeg = M_PI / 180;
constexpr double kFov = 40 * kDeg;

using Mat3 = std::array<std::array<double, 3>, 3>;

inline Mat3 Mul(const Mat3& a, const Mat3& b) {
  Mat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

struct Camera {
  Mat3 r;       // rows: the camera's axes in the world (row vectors)
  double p[3];  // its position
};

struct Truth {
  std::vector<Camera> cams;                   // per frame
  std::vector<std::array<double, 3>> points;  // per tracker, in the world
};

// Camera coordinates of a world point: p = c R + P, R orthonormal.
inline void ToCamera(const Camera& cam, const double w[3], double c[3]) {
  const double d[3] = {w[0] - cam.p[0], w[1] - cam.p[1], w[2] - cam.p[2]};
  for (int k = 0; k < 3; ++k) c[k] = d[0] * cam.r[k][0] + d[1] * cam.r[k][1] + d[2] * cam.r[k][2];
}

// The pinhole projection into normalised image coordinates: the camera
// looks down -Z, +Y up, v runs down the image.
inline void Project(const Camera& cam, const double w[3], double uv[2]) {
  double c[3];
  ToCamera(cam, w, c);
  const double t = std::tan(kFov / 2);
  uv[0] = c[0] / (t * -c[2]);
  uv[1] = -kAspect * c[1] / (t * -c[2]);
}

// Builds the scene in the new scene `scene` (axis mode 1); false when the
// scene gives no pose for a key.
inline bool MakeSolvedScene(QilI& scene, int frames, int trackers, Truth* truth) {
  scene.SetInt(1, A_SCENE, ScnF::AxisMode);
  scene.SetInt(kWidth, A_SHOT, 0, ShotF::SavedWidth);
  scene.SetInt(kHeight, A_SHOT, 0, ShotF::SavedHeight);
  scene.SetInt(frames, A_SHOT, 0, ShotF::FrameCount);
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(frames - 1, A_SHOT, 0, ShotF::Stop);
  scene.SetDouble(kAspect, A_SHOT, 0, ShotF::ImageAspect);
  scene.SetDouble(kPlate, A_SHOT, 0, ShotF::RawBackPlateWidth);
  scene.SetDouble(1, A_SHOT, 0, ShotF::Squeeze);
  scene.SetObjSeedFOV(ObjRef{0}, 0, 2, kFov);
  scene.InterpolateObjFOV(ObjRef{0}, 1, 0);
  for (int f = 0; f < frames; ++f) {
    const double s = f / double(frames - 1);
    HexKey k{-2 + 4 * s, -10 + s, 1.5 + 0.5 * s, (70 + 12 * s) * kDeg, (-20 + 35 * s) * kDeg,
             (5 - 12 * s) * kDeg, 2, 0};
    scene.SetObjPathKey(ObjRef{0}, f, &k, kPathSeed);
  }
  // The pose the scene makes of each key is the ground truth.
  for (int f = 0; f < frames; ++f) {
    OldTransformKey pose{};
    if (!scene.GetObjPose(ObjRef{0}, f, &pose, kPathSolvedElseSeed)) return false;
    Camera c{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) c.r[i][j] = pose.xform.m[3 * i + j];
      c.p[i] = pose.xform.m[9 + i];
    }
    truth->cams.push_back(c);
  }
  const Camera& mid = truth->cams[frames / 2];
  for (int t = 0; t < trackers; ++t) {
    // 6 to 13 units deep in the middle frame's view.
    const double c[3] = {-2.5 + 0.7 * (t % 8), 1.5 - 0.4 * (t % 5), -6.0 - (t % 8) - 0.01 * t};
    double w[3];
    for (int k = 0; k < 3; ++k) w[k] = c[0] * mid.r[0][k] + c[1] * mid.r[1][k] + c[2] * mid.r[2][k] + mid.p[k];
    const int row = scene.CreateTracker(0);
    scene.SetEnable(row, 0, true);
    for (int f = 0; f < frames; ++f) {
      double uv[2];
      Project(truth->cams[f], w, uv);
      scene.SetPos2D(row, f, 4, uv[0], uv[1], true, 1);
    }
    scene.SetSolvedPos3D(row, Vector{w[0], w[1], w[2]}, 1);
    const Vector lock{w[0], w[1], w[2]};
    scene.Set(DT_VECTOR, &lock, sizeof lock, A_TRACKER, row, TrkF::LockPos);
    truth->points.push_back({w[0], w[1], w[2]});
  }
  return true;
}

}  // namespace solvedscene
