/*
 * Reverses one chain of parent links while the joints hold their places in the world. A first walk
 * records the world transforms from the old root down, the lock check runs before the first write,
 * then the links are turned round and the pivots worked out again from the recorded worlds. The
 * vectors rows_, world_ and changed_ run in parallel and share one index.
 */
#include "geoh/jeoreroot.h"

#include "core/base/assert.h"
#include "geoh/access/geoh_pvt.h"
#include "mesh/data/meshrow.h"
#include "scene/qili.h"

using namespace geoh;

// A pivot is relative to the parent, so world = pivot * parent's world, with the parent on the
// right; SetPivots inverts exactly this.
void JeoReroot::Collect(int row, const Transform& parentWorld, int depth) {
  const Transform world = Mul(XformOr(scene_, A_OBJ, row, ObjF::GeoHPivot), parentWorld);
  rows_.push_back(row);
  world_.push_back(world);
  changed_.push_back(0);
  if (depth >= kGeoHMaxDepth) return;
  ForEachGeoHChild(scene_, row, [&](int c) { Collect(c, world, depth + 1); });
}

int JeoReroot::IndexOf(int row) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i] == row) return static_cast<int>(i);
  return -1;
}

// Works from the old root down: for R > A > B with B the new root, R takes A's world and goes
// under A, then A takes B's and goes under B. The other way round, A's world would be overwritten
// before R had copied it. x is detached before p is put under it, so the links do not form a loop.
void JeoReroot::ReverseChain(int x, int depth) {
  const int p = scene_->GetGeoHParentRow(ObjRef{x});
  if (p < 0) return;
  if (depth < kGeoHMaxDepth && scene_->GetGeoHParentRow(ObjRef{p}) >= 0) ReverseChain(p, depth + 1);
  const int xi = IndexOf(x), pi = IndexOf(p);
  QM_ASSERT(pi >= 0 && xi >= 0);
  // The joint between the two stays where x's was.
  world_[pi] = world_[xi];
  scene_->SetGeoHParent(ObjRef{x}, ObjRef{-1});
  scene_->SetGeoHParent(ObjRef{p}, ObjRef{x});
  changed_[pi] = changed_[xi] = 1;
}

void JeoReroot::SetPivots() {
  for (size_t i = 0; i < rows_.size(); ++i) {
    const int par = scene_->GetGeoHParentRow(ObjRef{rows_[i]});
    if (par >= 0) {
      const int pari = IndexOf(par);
      QM_ASSERT(pari >= 0);
      // An unchanged child of a changed parent needs a new pivot too: its world stays, but the
      // frame it is measured from has moved.
      if (changed_[i] || changed_[pari])
        scene_->SetGeoHPivot(ObjRef{rows_[i]}, Mul(world_[i], Inverse(world_[pari])));
    } else if (changed_[i]) {
      scene_->SetGeoHPivot(ObjRef{rows_[i]}, world_[i]);
    }
  }
}

// The pivots written are those of the chain from the new root up and of
// the chain's other children; the links alone are not lock-guarded, so a
// refusal midway would leave the links reversed around unmoved pivots and
// the rig would jump. Asked before anything is written.
bool JeoReroot::AnyRefuses(int mesh) const {
  if (mesh >= 0 && IsMeshLocked(scene_, mesh)) return true;
  for (int x = newRoot_, steps = 0; x >= 0 && steps <= kGeoHMaxDepth; ++steps) {
    if (IsLockedRow(scene_, x)) return true;
    bool refuses = false;
    ForEachGeoHChild(scene_, x, [&](int c) { refuses = refuses || IsLockedRow(scene_, c); });
    if (refuses) return true;
    x = scene_->GetGeoHParentRow(ObjRef{x});
  }
  return false;
}

int JeoReroot::Run() {
  oldRoot_ = newRoot_;
  for (int steps = 0; steps < kGeoHMaxDepth; ++steps) {
    const int p = scene_->GetGeoHParentRow(ObjRef{oldRoot_});
    if (p < 0) break;
    oldRoot_ = p;
  }
  if (oldRoot_ == newRoot_) return 1;
  Collect(oldRoot_, Identity(), 0);
  const bool oneMesh = ListCount(scene_, A_OBJ, oldRoot_, ObjF::GeoHMeshes) == 1;
  const int mesh = oneMesh ? MeshByUid(scene_, LongAt(scene_, A_OBJ, oldRoot_, ObjF::GeoHMeshes, 0)) : -1;
  if (AnyRefuses(mesh)) {
    scene_->ReportLocked();
    return 0;
  }
  // The mesh's world placement is taken now, since ReverseChain overwrites the old root's entry in
  // world_.
  Transform placement{};
  if (mesh >= 0) {
    const int oli = IndexOf(oldRoot_);
    QM_ASSERT(oli >= 0);
    placement = Mul(XformOr(scene_, A_MESH, mesh, MeshF::Xform), world_[oli]);
  }
  ReverseChain(newRoot_, 0);
  SetPivots();
  if (mesh >= 0) {
    const int nui = IndexOf(newRoot_);
    QM_ASSERT(nui >= 0);
    SetMeshLocalTransform(scene_, mesh, Mul(placement, Inverse(world_[nui])));
    SetMeshParent(scene_, mesh, newRoot_);
  }
  // Copied out first because both lists are cleared before the new root's is written; a list the
  // new root already had is replaced, not merged.
  if (IsList(scene_, A_OBJ, oldRoot_, ObjF::GeoHDontTrack)) {
    std::vector<int> excluded;
    for (int i = 0, n = ListCount(scene_, A_OBJ, oldRoot_, ObjF::GeoHDontTrack); i < n; ++i)
      excluded.push_back(IntAt(scene_, A_OBJ, oldRoot_, ObjF::GeoHDontTrack, i));
    for (int row : {newRoot_, oldRoot_}) {
      const int n = ListCount(scene_, A_OBJ, row, ObjF::GeoHDontTrack);
      if (n) scene_->Delete(n, A_OBJ, row, ObjF::GeoHDontTrack, 0);
    }
    for (size_t i = 0; i < excluded.size(); ++i)
      scene_->SetInt(excluded[i], A_OBJ, newRoot_, ObjF::GeoHDontTrack, static_cast<int>(i));
  }
  return 1;
}

int MakeGeoHRoot(QilI* scene, ObjRef o) {
  if (o.row < 0 || o.row >= scene->GetSafeCount(A_OBJ)) return 0;
  JeoReroot run(scene, o.row);
  return run.Run();
}
