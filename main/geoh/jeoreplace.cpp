/*
 * Pairs the vertices of two meshes by place and carries a rig's vertex lists over to the new
 * numbering, or renumbers them through a given map. A replacement first looks each new vertex up
 * in a hash table of the old positions, then searches the old faces for what is left, and the
 * match records drive a walk over the GeoH objects. The table must be complete before the lookups,
 * and the matching before the walk. The new mesh takes the old one's transform, scale and parent
 * only after the weights are written.
 */
#include "geoh/jeoreplace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/base/globals.h"
#include "geoh/access/geoh_pvt.h"
#include "geoh/geohweights.h"
#include "mesh/meshclosest.h"
#include "mesh/data/meshrow.h"
#include "prefs/wfprefs.h"
#include "scene/nodetab.h"
#include "scene/prefids.h"
#include "scene/qili.h"

using namespace geoh;

namespace {

// A coordinate's bits, zero and negative zero alike (adding zero turns
// the one into the other).
uint64_t Bits(double d) {
  d += 0.0;
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

// Places that SamePlace calls equal must hash alike, hence Bits: 0.0 and -0.0 compare equal but
// differ in their sign bit. The shifts fold high bits into the low ones, which are what placeMask
// keeps.
uint64_t PlaceHash(const double* p, uint64_t seed) {
  uint64_t h = seed;
  for (int i = 0; i < 3; ++i) {
    h ^= Bits(p[i]);
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

bool SamePlace(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

bool Finite(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

Vector VectorOr(Scene* s, Vector def, int mesh, int field) {
  if (s->GetSafeType(A_MESH, mesh, field) == DT_VECTOR) s->Get(DT_VECTOR, &def, sizeof def, A_MESH, mesh, field);
  return def;
}

void PutInts(Scene* s, int row, int field, const std::vector<int>& values) {
  const int n = ListCount(s, A_OBJ, row, field);
  if (n) s->Delete(n, A_OBJ, row, field, 0);
  for (size_t i = 0; i < values.size(); ++i) s->SetInt(values[i], A_OBJ, row, field, static_cast<int>(i));
}

// An object's list of ints or floats in one copy.
template <typename T>
std::vector<T> ListOf(Scene* s, int type, int row, int field) {
  std::vector<T> out(ListCount(s, A_OBJ, row, field));
  if (out.empty()) return out;
  auto* list = static_cast<ListHdr*>(s->GetNode(A_OBJ, row, field));
  // The block copy needs stored elements exactly as wide as T; any other width goes through Get
  // one by one, which is told the wanted type.
  if (list->Elem_Len() == sizeof(T)) {
    std::memcpy(out.data(), list->Elem(0), out.size() * sizeof(T));
    return out;
  }
  for (size_t i = 0; i < out.size(); ++i) s->Get(type, &out[i], sizeof(T), A_OBJ, row, field, static_cast<int>(i));
  return out;
}

std::vector<int> Ints(Scene* s, int row, int field) { return ListOf<int>(s, DT_INT, row, field); }

}  // namespace

JeoReplace::JeoReplace(QilI* s, int oldMesh_, int newMesh_, double distance)
    : scene(s), oldMesh(oldMesh_), oldCount(ListCount(s, A_MESH, oldMesh_, MeshF::Vertices)), newMesh(newMesh_),
      newCount(ListCount(s, A_MESH, newMesh_, MeshF::Vertices)), threshold(distance) {
  // A distance of 0 asks for the default reach: with a box of 2 x 5 x 3 and a preference of 0.01
  // the threshold becomes 0.05. Without box fields both corners are zero, and so is the threshold.
  if (threshold == 0) {
    const Vector lo = VectorOr(s, {0, 0, 0}, oldMesh, MeshF::BoxLow), hi = VectorOr(s, {0, 0, 0}, oldMesh, MeshF::BoxHigh);
    const double side = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    threshold = PrefDouble(PrefId::ReplaceMeshFactor) * side;
  }
  ReadMeshPositions(s, oldMesh, &oldXyz);
  ReadMeshPositions(s, newMesh, &newXyz);
  ReadMeshCorners(s, oldMesh, &oldFaces);
}

// Runs on several threads at once. An empty slot is claimed by compare-and-swap, a slot holding
// another place sends the probe to the next one, and at the same place the lower index wins, so
// the vertex kept for a place does not depend on which thread came first. The probe ends because
// the table has at least twice as many slots as vertices.
void JeoReplace::AddOldVertex(int x) {
  const double* p = &oldXyz[3 * static_cast<size_t>(x)];
  // A NaN never equals itself, so such a vertex could not be found again.
  if (!Finite(p)) return;
  for (uint64_t h = PlaceHash(p, seed);; ++h) {
    std::atomic_ref<int32_t> slot(places[h & placeMask]);
    int32_t at = slot.load(std::memory_order_acquire);
    while (at < 0)
      if (slot.compare_exchange_weak(at, x, std::memory_order_acq_rel)) return;
    // Only vertices at this place ever replace it, so it stays one.
    if (SamePlace(&oldXyz[3 * static_cast<size_t>(at)], p)) {
      while (x < at && !slot.compare_exchange_weak(at, x, std::memory_order_acq_rel)) {
      }
      return;
    }
  }
}

// Follows the same probe sequence as AddOldVertex, so reaching an empty slot proves that no old
// vertex is at this place. The plain read relies on the table being complete by now. Old vertex 5
// is recorded as ~5 = -6 and vertex 0 as -1, which keeps twins negative and leaves 0 and up to the
// faces.
void JeoReplace::FindSameVertex(int v) {
  const double* p = &newXyz[3 * static_cast<size_t>(v)];
  matches[v].code = kNoMatch;
  if (!Finite(p)) return;
  for (uint64_t h = PlaceHash(p, seed);; ++h) {
    const int32_t at = places[h & placeMask];
    if (at < 0) return;
    if (SamePlace(&oldXyz[3 * static_cast<size_t>(at)], p)) {
      matches[v].code = ~at;
      return;
    }
  }
}

void ReplaceSameVertexTask::Run(int first, int count, int) {
  bool left = false;
  for (int v = first; v < first + count; ++v) {
    job_->FindSameVertex(v);
    left = left || job_->matches[v].code == JeoReplace::kNoMatch;
  }
  if (left) job_->anyLeft.store(true, std::memory_order_relaxed);
}

void JeoReplace::Match() {
  matches.reset(new MatchRecord[newCount]);
  anyLeft = false;
  // Twins through a table of the old places, at most half full; a seed of
  // the moment keeps positions built to collide from making it slow.
  size_t size = 16;
  while (size < 2 * static_cast<size_t>(oldCount)) size *= 2;
  places.reset(new int32_t[size]);
  // With 100 old vertices the size doubles from 16 to 256, the first power of two not below 200,
  // and the mask is 255; masking then wraps the probe around the table.
  placeMask = size - 1;
  seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0xD6E8FEB86659FD93ull;
  const int threads = ThePool ? ThePool->threads : 1;
  // Filled in blocks of 4096 slots (size is a power of two, 16 or more).
  const int blocks = static_cast<int>(size / 4096);
  ParallelChunks(ThePool, 0, std::max(1, blocks), 16, [&](int first, int count, int) {
    const size_t from = size_t(first) * 4096, to = std::min(size, size_t(first + count) * 4096);
    std::fill(&places[from], &places[0] + to, -1);
  });
  ParallelChunks(ThePool, 0, oldCount, std::max(4096, oldCount / (4 * threads)), [&](int first, int count, int) {
    for (int x = first; x < first + count; ++x) AddOldVertex(x);
  });
  ReplaceSameVertexTask task(this);
  if (ThePool && threads > 1)
    ParallelPool::Run(ThePool, &task, 0, newCount, std::max(256, newCount / (4 * threads)));
  else
    task.Run(0, newCount, 0);
  if (anyLeft.load() && !oldFaces.empty()) {
    // Each vertex writes only its own record, so the search runs on the
    // pool too.
    const MeshClosestPoint closest(oldXyz, oldFaces, threads > 1 ? ThePool : nullptr);
    struct ClosestTask : ParallelTask {
      JeoReplace* job;
      const MeshClosestPoint* closest;
      void Run(int first, int count, int) override {
        for (int v = first; v < first + count; ++v) {
          MatchRecord& m = job->matches[v];
          if (m.code != kNoMatch) continue;
          double point[3];
          const int f = closest->Find(&job->newXyz[3 * static_cast<size_t>(v)], job->threshold, point, m.bary);
          // With no face found the code stays kNoMatch, and the vertex gets no weight from the
          // transfer.
          if (f >= 0) m.code = f;
        }
      }
    } near;
    near.job = this;
    near.closest = &closest;
    if (ThePool && threads > 1)
      ParallelPool::Run(ThePool, &near, 0, newCount, std::max(256, newCount / (16 * threads)));
    else
      near.Run(0, newCount, 0);
  }
  // Read before the old mesh is detached below, which would lose it.
  const int parent = IntOr(scene, -1, A_MESH, oldMesh, MeshF::Parent);
  if (parent >= 0 && parent < scene->GetSafeCount(A_OBJ)) TransferWeights(parent, 0);
  SetMeshLocalTransform(scene, newMesh, XformOr(scene, A_MESH, oldMesh, MeshF::Xform));
  const Vector sc = VectorOr(scene, {1, 1, 1}, oldMesh, MeshF::Scale);
  const double scale[3] = {sc.x, sc.y, sc.z};
  SetMeshScale(scene, newMesh, scale);
  SetMeshParent(scene, oldMesh, -1);
  SetMeshParent(scene, newMesh, parent);
}

// Rewrites one object's lists from the match records, then goes down to its children. The members
// listed and weight are shared by the whole walk, which works because one object's lists are
// stored before the next object refills them.
void JeoReplace::TransferWeights(int o, int depth) {
  const std::vector<int> vertices = Ints(scene, o, ObjF::GeoHVertices);
  if (!oldFaces.empty() && !vertices.empty()) {
    // Every old vertex's weight: 0 unlisted, 1 listed without a weight
    // list; of a vertex listed twice the first entry counts.
    const bool weighted = ListCount(scene, A_OBJ, o, ObjF::GeoHWeights) == static_cast<int>(vertices.size());
    const std::vector<float> given = weighted ? ListOf<float>(scene, DT_FLOAT, o, ObjF::GeoHWeights) : std::vector<float>{};
    std::vector<float> old(oldCount, 0.0f);
    for (size_t i = vertices.size(); i-- > 0;)
      if (vertices[i] >= 0 && vertices[i] < oldCount) old[vertices[i]] = weighted ? given[i] : 1.0f;
    auto w = [&](int x) { return old[x]; };
    listed.assign(newCount, 0);
    weight.assign(newCount, 0.0f);
    bool anyBelowOne = false;
    for (int v = 0; v < newCount; ++v) {
      const MatchRecord& m = matches[v];
      float g;
      if (m.code == kNoMatch) continue;
      if (m.code < 0) {
        g = w(~m.code);
      } else {
        const int32_t* c = &oldFaces[3 * static_cast<size_t>(m.code)];
        // Corner weights 1, 0 and 1 with bary 0.5, 0.25 and 0.25 give 0.75; the clamp takes off
        // what rounding puts outside 0 to 1.
        g = static_cast<float>(std::clamp(w(c[0]) * m.bary[0] + w(c[1]) * m.bary[1] + w(c[2]) * m.bary[2], 0.0, 1.0));
      }
      // Weights of a millionth or less leave the vertex unlisted rather than listed with next to
      // nothing.
      if (g > 1e-6f) {
        listed[v] = 1;
        weight[v] = g;
        anyBelowOne = anyBelowOne || g != 1;
      }
    }
    if (IsList(scene, A_OBJ, o, ObjF::GeoHDontTrack) && ListCount(scene, A_OBJ, o, ObjF::GeoHDontTrack) > 0) {
      std::vector<uint8_t> excluded(oldCount, 0);
      for (int x : Ints(scene, o, ObjF::GeoHDontTrack))
        if (x >= 0 && x < oldCount) excluded[x] = 1;
      // Only exact twins inherit the exclusion, as a vertex matched to a face has no single old
      // vertex to take it from. The sign test comes before ~code is used as an index.
      std::vector<int> carried;
      for (int v = 0; v < newCount; ++v)
        if (matches[v].code != kNoMatch && matches[v].code < 0 && excluded[~matches[v].code]) carried.push_back(v);
      PutInts(scene, o, ObjF::GeoHDontTrack, carried);
    }
    SetGeoHVertexWeights(scene, ObjRef{o}, newMesh, listed.data(), anyBelowOne ? weight.data() : nullptr);
  }
  if (depth >= kGeoHMaxDepth) return;
  // A child with meshes of its own is skipped together with its subtree, so the lists there keep
  // their numbers.
  ForEachGeoHChild(scene, o, [&](int c) {
    if (ListCount(scene, A_OBJ, c, ObjF::GeoHMeshes) == 0) TransferWeights(c, depth + 1);
  });
}

int ReplaceGeoHMesh(QilI* s, int oldMesh, int newMesh, double distance) {
  const int meshes = s->GetSafeCount(A_MESH);
  if (oldMesh == newMesh || oldMesh < 0 || newMesh < 0 || oldMesh >= meshes || newMesh >= meshes) return 1;
  // The transfer and the placement go together: a locked mesh would refuse
  // its placement after the weights had moved to it.
  if (IsMeshLocked(s, oldMesh) || IsMeshLocked(s, newMesh)) {
    s->ReportLocked();
    return 0;
  }
  JeoReplace job(s, oldMesh, newMesh, distance);
  job.Match();
  NormalizeGeoHWeights(s, newMesh, 0);
  return 1;
}

void RemapGeoHVertices(QilI* s, ObjRef o, int mesh, const int32_t* map, int mapCount, int newCount) {
  // An explicit stack of objects and depths takes the place of recursion. The order of visits does
  // not matter, because an object's new lists follow from its own old ones and the map.
  std::vector<std::pair<ObjRef, int>> todo{{o, 0}};
  // With map {0, -1, 1} and a newCount of 2, the list {0, 1, 2} becomes {0, 1}: vertex 1 is
  // dropped and vertex 2 becomes 1.
  auto mapped = [&](int x) { return x >= 0 && x < mapCount && map[x] >= 0 && map[x] < newCount ? map[x] : -1; };
  while (!todo.empty()) {
    // Plain names: a lambda below reads the depth.
    const ObjRef x = todo.back().first;
    const int depth = todo.back().second;
    todo.pop_back();
    const std::vector<int> vertices = Ints(s, x.row, ObjF::GeoHVertices);
    if (!vertices.empty()) {
      const bool weighted = ListCount(s, A_OBJ, x.row, ObjF::GeoHWeights) == static_cast<int>(vertices.size());
      // Sized for the mesh as it is too, which the lists are rewritten for.
      const size_t room = std::max(newCount, ListCount(s, A_MESH, mesh, MeshF::Vertices));
      std::vector<uint8_t> mask(room, 0);
      std::vector<float> weights(room, 0.0f);
      for (size_t i = 0; i < vertices.size(); ++i) {
        const int to = mapped(vertices[i]);
        if (to < 0) continue;
        mask[to] = 1;
        // The weight is stored under the new index, so when two entries meet at one vertex the
        // later one stands.
        if (weighted) s->Get(DT_FLOAT, &weights[to], 4, A_OBJ, x.row, ObjF::GeoHWeights, static_cast<int>(i));
      }
      SetGeoHVertexWeights(s, x, mesh, mask.data(), weighted ? weights.data() : nullptr);
    }
    if (ListCount(s, A_OBJ, x.row, ObjF::GeoHDontTrack) > 0) {
      std::vector<int> kept;
      for (int e : Ints(s, x.row, ObjF::GeoHDontTrack))
        if (mapped(e) >= 0) kept.push_back(mapped(e));
      PutInts(s, x.row, ObjF::GeoHDontTrack, kept);
    }
    if (depth >= kGeoHMaxDepth) continue;
    ForEachGeoHChild(s, x.row, [&](int c) {
      if (ListCount(s, A_OBJ, c, ObjF::GeoHMeshes) == 0) todo.push_back({ObjRef{c}, depth + 1});
    });
  }
}
