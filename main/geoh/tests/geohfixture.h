// Test fixture of the GeoH tests: the mesh tests' scene (one camera, a shot
// of 100 frames, a hold open, the lock refusal recorded) with helpers that
// make GeoH objects and read their lists.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geoh/access/geohfields.h"
#include "geoh/geohrig.h"
#include "mesh/tests/meshfixture.h"
#include "tracker/access/trackeraxs.h"

// Extends the mesh tests' scene with short ways to create GeoH objects, write their lists and
// poses, and read both back. The list writers go straight to the fields, so a test can store
// damaged lists or write to a locked object without a refusal. Transforms are 4 rows of 3 numbers
// with the translation in elements 9 to 11, and products read from the local transform on the left
// to the parent's on the right. The scene comes from MeshTest, so a derived fixture must run its
// SetUp first.
class GeoHTest : public MeshTest {
 protected:
  // A parent row of -1 makes a root. The frame is where creation sets the first locks and the key
  // frame.
  ObjRef NewGeoH(ObjRef parent = ObjRef{-1}, int frame = 0) {
    return CreateGeoHObject(&scene, 0, frame, parent, -1, 0);
  }
  int64_t Uid(ObjRef o) {
    int64_t v = 0;
    scene.Get(DT_LONG, &v, 8, A_OBJ, o.row, ObjF::UniqueId);
    return v;
  }
  std::vector<int64_t> Longs(ObjRef o, int field) {
    std::vector<int64_t> out(scene.GetCount(A_OBJ, o.row, field));
    for (size_t i = 0; i < out.size(); ++i)
      scene.Get(DT_LONG, &out[i], 8, A_OBJ, o.row, field, static_cast<int>(i));
    return out;
  }
  std::vector<int> Ints(ObjRef o, int field) {
    std::vector<int> out(scene.GetCount(A_OBJ, o.row, field));
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = scene.GetInt(A_OBJ, o.row, field, static_cast<int>(i));
    return out;
  }
  void SetInts(ObjRef o, int field, const std::vector<int>& v) {
    const int n = scene.GetCount(A_OBJ, o.row, field);
    // The old entries go first; otherwise a shorter new list would keep the tail of the old one.
    if (n) scene.Delete(n, A_OBJ, o.row, field, 0);
    for (size_t i = 0; i < v.size(); ++i)
      scene.SetInt(v[i], A_OBJ, o.row, field, static_cast<int>(i));
  }
  // The length is not compared with the vertex list, which lets a test store weights that do not
  // match.
  void SetFloats(ObjRef o, int field, const std::vector<float>& v) {
    const int n = scene.GetCount(A_OBJ, o.row, field);
    if (n) scene.Delete(n, A_OBJ, o.row, field, 0);
    for (size_t i = 0; i < v.size(); ++i)
      scene.Set(DT_FLOAT, &v[i], 4, A_OBJ, o.row, field, static_cast<int>(i));
  }
  // The object's weight of every vertex of an nv-vertex mesh (0 unlisted,
  // 1 listed without a weight list).
  std::vector<float> WeightsOf(ObjRef o, int nv) {
    std::vector<float> out(nv, 0.0f);
    const std::vector<int> v = Ints(o, ObjF::GeoHVertices);
    // Weights count only when there is one per listed vertex; with any other length the listed
    // vertices read as 1.
    const bool weighted = scene.GetCount(A_OBJ, o.row, ObjF::GeoHWeights) == static_cast<int>(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      float w = 1;
      if (weighted) scene.Get(DT_FLOAT, &w, 4, A_OBJ, o.row, ObjF::GeoHWeights, static_cast<int>(i));
      // Entries outside the mesh are dropped, and for a vertex listed twice the later weight wins.
      if (v[i] >= 0 && v[i] < nv) out[v[i]] = w;
    }
    return out;
  }
  void SetPose(ObjRef o, int frame, const Transform& t) {
    OldTransformKey key{};
    key.xform = t;
    key.state = 2;
    // The pose is written to the solved path, the one Pose reads first before it falls back to the
    // seed.
    scene.SetObjPose(o, frame, &key, kPathSolved);
  }
  Transform Pose(ObjRef o, int frame) {
    OldTransformKey key{};
    scene.GetObjPose(o, frame, &key, kPathSolvedElseSeed);
    return key.xform;
  }
  static Transform Xf(double rx, double ry, double rz, double tx, double ty, double tz) {
    // The angles, in radians, are passed first but stored after the translation, in channel order.
    const double v[6] = {tx, ty, tz, rx, ry, rz};
    Transform t;
    XformFromGeoHChannels(v, &t);
    return t;
  }
  // The left factor applies first: a child's pivot times its parent's pose gives the child's pivot
  // in the world.
  static Transform Mul(const Transform& a, const Transform& b) {
    Transform out;
    XformMul(&out, &a, &b);
    return out;
  }
  // Trackers on o locked to the given object-space points: 3-D observations
  // (mocap) or 2-D positions tracked already.
  std::vector<int> AttachTrackers(ObjRef o, const std::vector<Vector>& points, bool mocap) {
    std::vector<int> out;
    for (const Vector& p : points) {
      const int t = scene.CreateTracker(o.row);
      scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::LockPos);
      if (mocap) {
        scene.SetInt(2, A_TRACKER, t, TrkF::SolveState);
      } else {
        // A 2-D tracker gets its three axes locked and is marked done; a mocap tracker needs only
        // its solve state.
        scene.SetInt(7, A_TRACKER, t, TrkF::AxisLocks);
        scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
      }
      out.push_back(t);
    }
    return out;
  }
  // With a tolerance of 0 the twelve elements have to be equal, which the tests use to show that
  // nothing was written.
  static void ExpectNear(const Transform& a, const Transform& b, double tol, const char* what) {
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << what << " element " << i;
  }
};
