/*
 * Reads and writes an object's GeoH values as seven numbers whose meaning the view picks: limits,
 * locks, joint values, world pose or pivot. Slots 0 to 5 convert to and from a transform; slot 6
 * is an extra value that just the lock and joint views fill. For posed views GetGeoHChannels
 * builds a temporary node tree, and a joint edit reads the present set through it, replaces one
 * number and stores the rebuilt pose. Transforms multiply child first: joint, then pivot, then
 * parent.
 */
#include "geoh/geohchannels.h"

#include <cmath>

#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "geoh/geohrig.h"
#include "geoh/jeonode.h"
#include "geoh/jeotrack.h"
#include "scene/qili.h"

using namespace geoh;

namespace {

Transform FromChannels(const double v[6]) {
  Transform t;
  XformFromGeoHChannels(v, &t);
  return t;
}

void ToChannels(const Transform& t, double v[7]) {
  XformToGeoHChannels(&t, v);
  v[6] = 0;
}

// The GeoH parent's world pose at the frame; the identity without one.
Transform ParentPose(QilI* s, int object, int frame) {
  const int p = s->GetGeoHParentRow(ObjRef{object});
  if (p < 0) return Identity();
  OldTransformKey key{};
  s->GetObjPose(ObjRef{p}, frame, &key, kPathSolvedElseSeed);
  return key.xform;
}

// Uses the first six lock values; the seventh is no part of a transform.
Transform LockTransform(QilI* s, int object, int frame) {
  double v[6];
  for (int c = 0; c < 6; ++c) v[c] = s->EvalGeoHLock(ObjRef{object}, c, frame);
  return FromChannels(v);
}

}  // namespace

int GetGeoHChannels(QilI* s, int view, int object, int frame, double values[7]) {
  // Cleared first, so a caller sees zeros when the function returns 0.
  for (int c = 0; c < 7; ++c) values[c] = 0;
  if (view < 0 || view > 7) return 0;
  const ObjRef o{object};
  if (view == kGeoHViewMinimums || view == kGeoHViewMaximums) {
    const int first = view == kGeoHViewMinimums ? ObjF::GeoHMinFirst : ObjF::GeoHMaxFirst;
    // Relies on the six limit fields lying next to each other in channel order.
    for (int c = 0; c < 6; ++c) values[c] = DoubleOr(s, 0, A_OBJ, object, first + c);
    return 1;
  }
  double locks[7] = {};
  if (view == kGeoHViewJointsLocks || view == kGeoHViewLocks) {
    for (int c = 0; c < 7; ++c) locks[c] = s->EvalGeoHLock(o, c, frame);
    if (view == kGeoHViewLocks) {
      for (int c = 0; c < 7; ++c) values[c] = locks[c];
      return 1;
    }
  }
  JeoNode* root = nullptr;
  JeoNode* node = BuildGeoHTrack(s, object, &root);
  if (!node) {
    // The root can be set even when no node came back, so it is freed on this path too.
    delete root;
    return 0;
  }
  // Camera and path pose are loaded before the transforms are computed; the values below are read
  // after all three.
  root->LoadCamera(frame, 1);
  root->LoadPathPose(frame, 1);
  root->ComputeTransforms(1);
  if (view == kGeoHViewJoints || view == kGeoHViewJointsLocks) {
    for (int c = 0; c < 6; ++c) values[c] = node->values[c];
    const double dx = node->pose.m[9] - node->cameraPose.m[9], dy = node->pose.m[10] - node->cameraPose.m[10],
                 dz = node->pose.m[11] - node->cameraPose.m[11];
    // Slot 6 is how far the pose lies from the camera pose: an offset of (3, 4, 0) gives 5.
    values[6] = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (view == kGeoHViewJointsLocks) {
      const bool key = s->IsGeoHKeyFrame(o, frame);
      for (int c = 0; c < 7; ++c)
        if (key || s->GetGeoHLocked(o, c, frame)) values[c] = locks[c];
    }
  } else if (view == kGeoHViewWorld) {
    ToChannels(node->pose, values);
  } else if (view == kGeoHViewPivotParent) {
    ToChannels(node->pivot, values);
  } else {
    // Removing the joint part from the left of the pose leaves pivot times parent, the pivot in
    // world space.
    ToChannels(Mul(Inverse(node->jointXform), node->pose), values);
  }
  delete root;
  return 1;
}

int SetGeoHChannel(QilI* s, int view, int c, int object, int frame, int lockChildren, double v) {
  const ObjRef o{object};
  if (c < 0 || c > 6) return 0;
  switch (view) {
    case kGeoHViewMinimums:
    case kGeoHViewMaximums:
      if (c == 6) return 0;
      if (view == kGeoHViewMinimums)
        s->SetGeoHMin(o, c, v);
      else
        s->SetGeoHMax(o, c, v);
      return 1;
    case kGeoHViewLocks:
      s->SetGeoHLockKey(o, c, frame, v);
      return 1;
    case kGeoHViewJointsLocks:
      // Where the read side shows the lock value, the edit must go to the lock key too; otherwise
      // it falls through and changes the pose.
      if (s->IsGeoHKeyFrame(o, frame) || s->GetGeoHLocked(o, c, frame)) {
        s->SetGeoHLockKey(o, c, frame, v);
        return 1;
      }
      [[fallthrough]];
    case kGeoHViewJoints: {
      if (c == 6) return 0;
      double values[7];
      // The other five channels are read at the same frame, so replacing one leaves them as they
      // were.
      GetGeoHChannels(s, kGeoHViewJoints, object, frame, values);
      values[c] = v;
      Transform pivot;
      s->GetGeoHPivot(o, &pivot);
      OldTransformKey key{};
      key.xform = Mul(Mul(FromChannels(values), pivot), ParentPose(s, object, frame));
      key.state = 2;
      s->SetObjPose(o, frame, &key, kPathSolved);
      return 1;
    }
    case kGeoHViewPivotParent:
    case kGeoHViewPivotWorld: {
      if (c == 6) return 0;
      // A locked object refuses its pivot; its meshes must not move either.
      if (IsLockedRow(s, object)) {
        s->ReportLocked();
        return 0;
      }
      // The lock pose and the old pivot V must be read before SetGeoHPivot replaces it, as the
      // correction needs both.
      const Transform A = LockTransform(s, object, frame);
      Transform V;
      s->GetGeoHPivot(o, &V);
      double values[7];
      Transform moved;
      if (view == kGeoHViewPivotParent) {
        ToChannels(V, values);
        values[c] = v;
        moved = FromChannels(values);
      } else {
        GetGeoHChannels(s, kGeoHViewPivotWorld, object, frame, values);
        values[c] = v;
        // The edited value is in world space; taking the parent's pose off the right gives the
        // pivot relative to the parent, the form that is stored.
        moved = Mul(FromChannels(values), Inverse(ParentPose(s, object, frame)));
      }
      s->SetGeoHPivot(o, moved);
      // The correction that holds attached things in place at the lock pose: d times A times the
      // new pivot equals A times V. With plain shifts, a pivot moved from 10 to 12 gives d = -2.
      // Meshes always get it, child pivots just when lockChildren is set.
      const Transform d = Mul(Mul(Mul(A, V), Inverse(moved)), Inverse(A));
      if (lockChildren) s->TransformGeoHChildPivots(o, d);
      TransformParentedMeshes(s, o, d);
      return 1;
    }
    default:
      return 0;
  }
}

void SetGeoHKeysAtFrame(QilI* s, int object, int frame, int on, int recurse) {
  const ObjRef o{object};
  // Returning here also skips the children, so a locked object shields the branch below it while
  // its siblings are still handled.
  if (IsLockedRow(s, object)) {
    s->ReportLocked();
    return;
  }
  double values[7] = {};
  if (on) {
    s->SetGeoHKeyFrame(o, frame, 1);
    GetGeoHChannels(s, kGeoHViewJoints, object, frame, values);
  } else {
    s->SetGeoHKeyFrame(o, frame, 0);
  }
  for (int c = 0; c < 6; ++c) {
    // Locked channels keep their keys, both when setting and when clearing; slot 6 is not touched
    // at all.
    if (s->GetGeoHLocked(o, c, frame)) continue;
    if (on)
      s->SetGeoHLockKey(o, c, frame, values[c]);
    else
      s->DeleteGeoHLockKeys(o, c, frame, 0);
  }
  if (!recurse) return;
  for (int i = 0, n = ListCount(s, A_OBJ, object, ObjF::GeoHChildren); i < n; ++i) {
    const int child = ObjByUid(s, LongAt(s, A_OBJ, object, ObjF::GeoHChildren, i));
    if (child >= 0 && child != object) SetGeoHKeysAtFrame(s, child, frame, on, recurse);
  }
}
