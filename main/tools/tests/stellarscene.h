// A camera that only pans, seen through a known lens: far points on a band
// around it, a tracker for every stretch of frames a point stays in view (a
// point that comes back after a full turn gets a new tracker), and, when
// asked, the points' blips on every frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "lens/lensmodel.h"
#include "lens/lenssolver.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tools/stellar.h"
#include "tracker/access/trackeraxs.h"

constexpr double kStellarDeg = 3.14159265358979323846 / 180.0;

struct PanShot {
  // frames: the shot's length; degreesPerFrame: the pan; points: far points.
  PanShot(int frames, double degreesPerFrame, int points, double quadratic, bool blips = false, double tiltDeg = 0)
      : scene(1), nf(frames), rate(degreesPerFrame * kStellarDeg), tilt(tiltDeg * kStellarDeg) {
    cam = NewScene(&scene).row;
    scene.mondoDepth++;
    scene.SetInt(nf, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(nf - 1, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble(1.5, A_SHOT, 0, ShotF::ImageAspect);
    truth.imageAspect = 1.5, truth.invImageAspect = 1 / 1.5;
    truth.doLens = 0;
    truth.lensfov = 60 * kStellarDeg;
    truth.quadratic = quadratic;
    truth.SetLensType(1, kLensRadial);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> az(0, 2 * 3.14159265358979323846), el(-0.3, 0.3);
    for (int p = 0; p < points; ++p) {
      const double a = az(rng), e = el(rng);
      world.push_back({std::cos(e) * std::sin(a), std::sin(e), -std::cos(e) * std::cos(a)});
    }
    for (int p = 0; p < points; ++p) {
      int tracker = -1;
      for (int f = 0; f < nf; ++f) {
        double u = 0, v = 0;
        if (!See(p, f, &u, &v)) {
          tracker = -1;
          continue;
        }
        if (tracker < 0) {
          tracker = scene.CreateTracker(cam);
          scene.SetEnable(tracker, 0, true);
          pointOf.push_back(p);
        }
        scene.SetPos2D(tracker, f, 7, u, v, true, 1);
        if (blips) {
          Blip b = kDefaultBlip;
          b.u = static_cast<float>(u), b.v = static_cast<float>(v), b.type = 0;
          scene.AddBlip(0, f, b);
        }
      }
    }
    scene.RebuildObjectTrackerLists();
  }
  ~PanShot() { scene.mondoDepth = 0; }

  // The camera's rotation at frame f: world directions into camera space.
  void Rotation(int f, double R[9]) const {
    const double a = rate * f, c = std::cos(a), s = std::sin(a), ct = std::cos(tilt), st = std::sin(tilt);
    // A pan about the world's up axis, then a fixed tilt of the camera.
    const double pan[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
    const double tl[9] = {1, 0, 0, 0, ct, -st, 0, st, ct};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) R[3 * i + j] = tl[3 * i] * pan[j] + tl[3 * i + 1] * pan[3 + j] + tl[3 * i + 2] * pan[6 + j];
  }
  // The angle (radians) between the turn a solver found from frame 0 to f
  // (the 3 x 3 part of `found`) and the camera's true turn R_f R_0^T.
  double TurnError(int f, const Transform& found) const {
    double R0[9], R[9], rel[9];
    Rotation(0, R0);
    Rotation(f, R);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) rel[3 * i + j] = R[3 * i] * R0[3 * j] + R[3 * i + 1] * R0[3 * j + 1] + R[3 * i + 2] * R0[3 * j + 2];
    double trace = 0;
    for (int i = 0; i < 9; ++i) trace += found.m[i] * rel[i];
    return std::acos(std::min(1.0, (trace - 1) / 2));
  }
  // Where point p lands at frame f; false when it is out of view.
  bool See(int p, int f, double* u, double* v) {
    double R[9], d[3];
    Rotation(f, R);
    for (int i = 0; i < 3; ++i) d[i] = R[3 * i] * world[p][0] + R[3 * i + 1] * world[p][1] + R[3 * i + 2] * world[p][2];
    if (d[2] > -0.2) return false;
    int ok = 0;
    truth.lensModel->MapBack(d, u, v, &ok);
    *u += truth.uvCenter[0], *v += truth.uvCenter[1];
    return ok && std::fabs(*u) < 0.95 && std::fabs(*v) < 0.95;
  }

  QilI scene;
  int cam = 0;
  int nf;
  double rate, tilt;
  QmLensSolver truth;
  std::vector<std::vector<double>> world;
  std::vector<int> pointOf;  // per tracker row: its world point
};

// A shot of `frames` frames whose trackers and blips are placed by hand.
struct HandShot {
  explicit HandShot(int frames) : scene(1) {
    cam = NewScene(&scene).row;
    scene.mondoDepth++;
    scene.SetInt(frames, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(frames - 1, A_SHOT, 0, ShotF::Stop);
  }
  ~HandShot() { scene.mondoDepth = 0; }
  // `count` unmoving trackers valid from frame `from` to `to`, each at its
  // own place.
  void Trackers(int count, int from, int to) {
    for (int k = 0; k < count; ++k, ++made) {
      const double u = -0.8 + 0.17 * (made % 10), v = 0.6 * std::sin(made * 2.1);
      std::vector<int> frames;
      for (int f = from; f <= to; ++f) frames.push_back(f);
      Tracker(frames, u, v);
    }
  }
  // A tracker at (u, v) on each listed frame.
  int Tracker(const std::vector<int>& frames, double u, double v) {
    const int t = scene.CreateTracker(cam);
    scene.SetEnable(t, 0, true);
    for (int f : frames) scene.SetPos2D(t, f, 7, u, v, true, 1);
    return t;
  }
  void AddBlip(int f, double u, double v) {
    Blip b = kDefaultBlip;
    b.u = static_cast<float>(u), b.v = static_cast<float>(v), b.type = 0;
    scene.AddBlip(0, f, b);
  }
  // Frame f gets the twelve blips of a pattern numbered `seed`.
  void Pattern(int f, int seed) {
    for (int k = 0; k < 12; ++k) AddBlip(f, std::sin(seed * 1.7 + k * 2.3) * 0.9, std::cos(seed * 0.9 + k * 1.1) * 0.9);
  }
  // A solver with a rectilinear lens of 60 degrees.
  Stellar* Make() {
    scene.RebuildObjectTrackerLists();
    auto* s = new Stellar(&scene, cam);
    s->doLens = 0;
    s->lensfov = 60 * kStellarDeg;
    s->SetLensType(1, kLensRadial);
    return s;
  }
  QilI scene;
  int cam = 0;
  int made = 0;
};
