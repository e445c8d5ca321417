/*
 * Computes smooth joint weights for a mesh from the rig below its parent object. AutoWeightMesh
 * brings the vertices into that object's space, gathers joints and bones there, and runs two
 * passes over the vertices, on the thread pool when it has more than one thread. The first pass
 * fills nearest and the second reads it for a vertex's neighbours, so the passes cannot be merged
 * or swapped. Shared arrays get their size before the passes, and each vertex writes just its own
 * entries. The finished weights are then stored joint by joint.
 */
#include "geoh/geohautoweight.h"

#include <algorithm>
#include <cmath>

#include "core/base/globals.h"
#include "geoh/access/geoh_pvt.h"
#include "geoh/geohweights.h"
#include "mesh/data/gmcache.h"
#include "scene/qili.h"

using namespace geoh;

namespace {

void CollectBones(AutoWeighter* w, int k, const Transform& t, int depth) {
  Scene* s = w->scene;
  // Bones refer to joints by this index into the joints array, not by object row; weight rows use
  // the same index.
  const int j = static_cast<int>(w->joints.size());
  w->joints.push_back(k);
  if (ListCount(s, A_OBJ, k, ObjF::GeoHChildren) == 0) {
    BoneSegment b{};
    b.joint = j;
    b.depth = depth;
    for (int i = 0; i < 3; ++i) b.start[i] = b.end[i] = t.m[9 + i];
    b.point = 1;
    w->bones.push_back(b);
    return;
  }
  // Each segment belongs to the joint at its start, so a joint with three children owns three
  // bones. Child pivots are relative to the parent, hence the product with t.
  ForEachGeoHChild(s, k, [&](int ch) {
    const Transform tch = Mul(XformOr(s, A_OBJ, ch, ObjF::GeoHPivot), t);
    BoneSegment b{};
    b.joint = j;
    b.depth = depth;
    double d2 = 0;
    for (int i = 0; i < 3; ++i) {
      b.start[i] = t.m[9 + i];
      b.end[i] = tch.m[9 + i];
      d2 += (b.end[i] - b.start[i]) * (b.end[i] - b.start[i]);
    }
    b.length = std::sqrt(d2);
    if (b.length != 0)
      for (int i = 0; i < 3; ++i) b.dir[i] = (b.end[i] - b.start[i]) / b.length;
    w->bones.push_back(b);
    // A child with meshes of its own ends the rig here: a bone leads to it, but it does not become
    // a joint. The depth bound stops the recursion if the links loop.
    if (ListCount(s, A_OBJ, ch, ObjF::GeoHMeshes) == 0 && depth < kGeoHMaxDepth)
      CollectBones(w, ch, tch, depth + 1);
  });
}

// The passes' split: about four chunks per thread, 16 to 500 vertices each.
int Quantum(int nv, int threads) {
  // 2000 vertices on 8 threads give 2000 / 32 = 62 per chunk; 100 vertices would give 3 and are
  // raised to 16.
  int q = nv / (4 * threads);
  if (q < 17) q = 16;
  if (q > 500) q = 500;
  return q;
}

}  // namespace

void AutoWeighter::NearestBone(int v) {
  const double* p = &xyz[3 * v];
  BoneCandidate best{};
  bool have = false;
  for (int b = 0; b < static_cast<int>(bones.size()); ++b) {
    const BoneSegment& bone = bones[b];
    BoneCandidate c{};
    c.bone = b;
    double q[3];
    if (bone.point) {
      c.point = 1;
      for (int i = 0; i < 3; ++i) q[i] = bone.start[i];
    } else {
      double t = 0;
      for (int i = 0; i < 3; ++i) t += (p[i] - bone.start[i]) * bone.dir[i];
      // t is the distance along the bone. For a bone from x = 0 to 10 and a vertex at (13, 4, 0),
      // t is 13, the closest point is clamped to x = 10 and the distance is 5. A zero-length bone
      // has a zero direction, so t is 0 and it counts as clamped.
      if (t <= 0 || t >= bone.length)
        c.clamped = 1;
      else
        c.interior = 1;
      const double u = std::min(std::max(t, 0.0), bone.length);
      for (int i = 0; i < 3; ++i) q[i] = bone.start[i] + u * bone.dir[i];
    }
    c.distance = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                           (p[2] - q[2]) * (p[2] - q[2]));
    bool take = !have || c.distance < best.distance;
    // Ties are common where two bones meet at a joint. The deeper bone wins; at equal depth, a
    // point bone or an interior hit replaces a clamped one.
    if (!take && c.distance == best.distance) {
      const int dc = bone.depth, db = bones[best.bone].depth;
      take = dc > db || (dc == db && best.clamped && (c.point || c.interior));
    }
    if (take) {
      best = c;
      have = true;
    }
  }
  nearest[v] = have ? best.bone : -1;
}

void AutoWeighter::WeighVertex(int v, Slot* slot) {
  CollectRings(&slot->visited, nodes.vertexNode[v], steps, nodes.firstEdge.data(), nodes.edges.data(),
               static_cast<int>(nodes.edges.size()), &slot->found, &slot->rings);
  slot->joints.clear();
  slot->jointSteps.clear();
  for (size_t i = 0; i < slot->found.size(); ++i) {
    // Neighbours are visited by node, and one vertex stands for each node, so vertices sharing a
    // node receive the same weights.
    const int b = nearest[nodes.nodeVertex[slot->found[i]]];
    if (b < 0) continue;
    const int j = bones[b].joint;
    auto at = std::find(slot->joints.begin(), slot->joints.end(), j);
    if (at == slot->joints.end()) {
      slot->joints.push_back(j);
      slot->jointSteps.push_back(slot->rings[i]);
    } else {
      int& step = slot->jointSteps[at - slot->joints.begin()];
      // A joint can own several bones or be met at several nodes; its fewest steps count.
      step = std::min(step, slot->rings[i]);
    }
  }
  float sum = 0;
  for (int step : slot->jointSteps) sum += falloff[step];
  // No joint was found in reach, so the vertex keeps the zeros from the initial fill and no
  // division by zero occurs.
  if (sum <= 0) return;
  // Dividing by the sum makes the weights of a vertex add up to 1. With n = 4, a joint at step 0
  // and one at step 3 have fall-offs 1 and 0.5, giving about 0.67 and 0.33.
  for (size_t i = 0; i < slot->joints.size(); ++i)
    weight[static_cast<size_t>(slot->joints[i]) * nv + v] = falloff[slot->jointSteps[i]] / sum;
}

void JAClosestBoneTask::Run(int first, int count, int) {
  for (int v = first; v < first + count; ++v) w_->NearestBone(v);
}

void JAWeightVtxTask::Run(int first, int count, int threadIndex) {
  // Each thread index has its own scratch slot; an index past the last slot is mapped to the last
  // one.
  AutoWeighter::Slot* slot = &w_->slots[std::min<size_t>(threadIndex, w_->slots.size() - 1)];
  for (int v = first; v < first + count; ++v) w_->WeighVertex(v, slot);
}

void AutoWeightMesh(QilI* s, int mesh, int n) {
  if (n < 0 || mesh < 0 || mesh >= s->GetSafeCount(A_MESH)) return;
  const int root = IntOr(s, -1, A_MESH, mesh, MeshF::Parent);
  if (root < 0 || root >= s->GetSafeCount(A_OBJ)) return;
  AutoWeighter w;
  w.scene = s;
  w.mesh = mesh;
  w.steps = n;
  w.nv = ListCount(s, A_MESH, mesh, MeshF::Vertices);
  double scale[3] = {1, 1, 1};
  if (s->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR) {
    Vector v{};
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Scale);
    scale[0] = v.x, scale[1] = v.y, scale[2] = v.z;
  }
  const Transform local = XformOr(s, A_MESH, mesh, MeshF::Xform);
  w.xyz.resize(3 * static_cast<size_t>(w.nv));
  for (int i = 0; i < w.nv; ++i) {
    Vector v{};
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
    const double p[3] = {v.x * scale[0], v.y * scale[1], v.z * scale[2]};
    double* out = &w.xyz[3 * static_cast<size_t>(i)];
    // Scale, then rotation, then shift: the bones start from the identity at the parent object, so
    // both sides are measured in its space.
    XformApplyRot(out, p, &local);
    for (int k = 0; k < 3; ++k) out[k] += local.m[9 + k];
  }
  BuildNodeAdjacency(s, mesh, &w.nodes);
  CollectBones(&w, root, Identity(), 0);
  // Leaving here keeps the weights already stored, as nothing has been written to the scene yet.
  if (w.joints.empty() || w.bones.empty() || w.nv == 0 || w.nodes.nodeCount == 0) return;
  // No ring lies more steps out than the mesh has nodes, so a script's
  // larger count walks only that far; the fall-off keeps the count asked.
  w.steps = std::min(n, w.nodes.nodeCount);
  w.falloff.assign(static_cast<size_t>(w.steps) + 1, 1.0f);
  // Steps 0 and 1 both weigh 1, and the last step asked for still weighs 1 / n. For n = 4 the
  // table is 1, 1, 0.75, 0.5, 0.25; for n = 0 the loop does not run, so nothing divides by zero.
  for (int i = 1; i <= w.steps; ++i) w.falloff[i] = 1.0f - static_cast<float>(i - 1) / static_cast<float>(n);
  const int threads = std::max(1, ThePool ? ThePool->threads : 1);
  w.slots.resize(threads);
  for (auto& slot : w.slots) slot.visited.Init(w.nodes.nodeCount);
  w.nearest.assign(w.nv, -1);
  w.weight.assign(w.joints.size() * static_cast<size_t>(w.nv), 0.0f);
  JAClosestBoneTask closest(&w);
  JAWeightVtxTask weigh(&w);
  if (ThePool && ThePool->threads > 1) {
    ParallelPool::Run(ThePool, &closest, 0, w.nv, Quantum(w.nv, threads));
    ParallelPool::Run(ThePool, &weigh, 0, w.nv, Quantum(w.nv, threads));
  } else {
    closest.Run(0, w.nv, 0);
    weigh.Run(0, w.nv, 0);
  }
  std::vector<uint8_t> mask(w.nv);
  for (size_t j = 0; j < w.joints.size(); ++j) {
    const float* row = &w.weight[j * w.nv];
    // The mask marks the vertices this joint influences; a joint that won none is still passed on,
    // with an empty mask.
    for (int v = 0; v < w.nv; ++v) mask[v] = row[v] > 0;
    SetGeoHVertexWeights(s, ObjRef{w.joints[j]}, mesh, mask.data(), row);
  }
  DiscardMeshCache(s, mesh);
}
