/*
 * Reads and repaints the weights that a hierarchy of objects holds on a mesh's vertices. Painting
 * first reduces the request to vertices that need work, then WLCacher computes new weights for the
 * whole hierarchy in parallel, and finally Commit writes the objects that changed. Run reads the
 * scene through RawWeight, so writing must wait until it has finished. The objects are kept in
 * pre-order with the root at index 0, which is the entry that absorbs excess and shortfall.
 */
#include "geoh/geohweightlists.h"

#include <algorithm>

#include "core/base/globals.h"
#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "geoh/geohweights.h"
#include "scene/qili.h"

using namespace geoh;

namespace {

void PreOrder(QilI* s, int row, std::vector<int32_t>* out, int depth = 0) {
  out->push_back(row);
  if (depth < kGeoHMaxDepth) ForEachGeoHChild(s, row, [&](int c) { PreOrder(s, c, out, depth + 1); });
}

// An object that lists vertices but has no weight list holds them at full weight.
float StoredWeight(QilI* s, int o, int index) {
  if (ListCount(s, A_OBJ, o, ObjF::GeoHWeights) == 0) return 1.0f;
  float w = 0;
  s->Get(DT_FLOAT, &w, 4, A_OBJ, o, ObjF::GeoHWeights, index);
  return w;
}

float RawWeight(QilI* s, int o, int mesh, int vertex) {
  if (!s->GeoHMeshMatches(ObjRef{o}, mesh)) return 0;
  int at = 0;
  const int i = FindGeoHVertex(s, ObjRef{o}, vertex, &at);
  return i < 0 ? 0.0f : StoredWeight(s, o, i);
}

// Mode 1: o's entry after its children's; returns o's total.
float AppendPostOrder(QilI* s, int o, int host, int mesh, int vertex, std::vector<int>* objects,
                      std::vector<float>* weights, int depth) {
  // Entries from this index on belong to o's descendants, so the scaling below can't touch
  // siblings already in the list.
  const size_t first = objects->size();
  float d = 0;
  if (depth < kGeoHMaxDepth)
    ForEachGeoHChild(s, o, [&](int c) { d += AppendPostOrder(s, c, host, mesh, vertex, objects, weights, depth + 1); });
  float own = 0, total = 1;
  // Children at 0.75 and 0.5 make d 1.25, so they become 0.6 and 0.4 and o gets 0.
  if (d > 1) {
    for (size_t i = first; i < weights->size(); ++i) (*weights)[i] /= d;
  } else if (d < 1) {
    const float raw = o == host ? 1.0f : RawWeight(s, o, mesh, vertex);
    // The children's share counts against o's raw weight: raw 0.8 with d 0.3 leaves o 0.5, and raw
    // 0.2 leaves it 0. The host's raw weight counts as 1, so the list as a whole adds up to 1.
    own = std::max(0.0f, raw - d);
    total = d + own;
  }
  objects->push_back(o);
  weights->push_back(own);
  return total;
}

}  // namespace

void NormalizeWeightList(float* w, int n) {
  float sum = 0;
  for (int i = 0; i < n; ++i) {
    if (w[i] > 0.99999f) {
      w[i] = 1;
      sum += 1;
    } else if (w[i] > 0.00001f) {
      sum += w[i];
    } else {
      w[i] = 0;
    }
  }
  if (n == 0) return;
  if (sum > 1.00001f) {
    // The root pays for the excess if it can: 0.5, 0.4, 0.3 becomes 0.3, 0.4, 0.3. Otherwise it
    // drops to 0 and the others are scaled to fill 1: 0.1, 0.8, 0.6 divides the last two by 1.4.
    if (w[0] >= sum - 1) {
      w[0] -= sum - 1;
    } else {
      const float old = w[0];
      w[0] = 0;
      for (int i = 1; i < n; ++i) w[i] *= 1 / (sum - old);
    }
  } else if (sum < 0.99999f) {
    w[0] += 1 - sum;
  }
}

int GetGeoHVertexWeights(QilI* s, int mesh, int vertex, std::vector<int>* objects, std::vector<float>* weights) {
  objects->clear();
  weights->clear();
  objects->reserve(30);
  weights->reserve(30);
  const int host = IntOr(s, -1, A_MESH, mesh, MeshF::Parent);
  if (host < 0 || host >= s->GetSafeCount(A_OBJ)) return 0;
  const int mode = IntOr(s, kGeoHDefaultFancyBones, A_OBJ, host, ObjF::GeoHFancyBones);
  if (mode == 1) {
    AppendPostOrder(s, host, host, mesh, vertex, objects, weights, 0);
    return static_cast<int>(objects->size());
  }
  std::vector<int32_t> order;
  PreOrder(s, host, &order);
  if (mode == 2) {
    for (int o : order) {
      objects->push_back(o);
      weights->push_back(RawWeight(s, o, mesh, vertex));
    }
    NormalizeWeightList(weights->data(), static_cast<int>(weights->size()));
  } else {
    objects->push_back(host);
    weights->push_back(1.0f);
    // Each new weight takes its share from the entries before it, so the sum stays 1: weights 0.5
    // and then 0.2 give 0.5, 0.5 and then 0.4, 0.4, 0.2.
    for (size_t k = 1; k < order.size(); ++k) {
      const float w = RawWeight(s, order[k], mesh, vertex);
      if (w != 0)
        for (float& e : *weights) e *= 1 - w;
      objects->push_back(order[k]);
      weights->push_back(w);
    }
  }
  return static_cast<int>(objects->size());
}

WLCacher::WLCacher(QilI* s, int object, int m, const uint8_t* mk, const float* vals)
    : scene(s), painted(object), mesh(m), mask(mk), values(vals) {
  vertexCount = ListCount(s, A_MESH, m, MeshF::Vertices);
  for (int v = 0; v < vertexCount; ++v)
    if (mask[v]) masked.push_back(v);
  maskedCount = static_cast<int32_t>(masked.size());
  root = IntOr(s, -1, A_MESH, m, MeshF::Parent);
  // A mesh without a parent is treated as if the painted object were its root.
  if (root < 0) root = painted;
  PreOrder(s, root, &objects);
  const auto at = std::find(objects.begin(), objects.end(), painted);
  paintedIndex = at == objects.end() ? -1 : static_cast<int32_t>(at - objects.begin());
  for (int o : objects) {
    const int match = s->GeoHMeshMatches(ObjRef{o}, m);
    matches.push_back(match);
    hasWeights.push_back(match && ListCount(s, A_OBJ, o, ObjF::GeoHWeights) > 0);
  }
  changed.assign(objects.size(), 0);
  results.assign(objects.size(), std::vector<float>(maskedCount, 0.0f));
  // Each slot has its own scratch rows because Run may be called from several threads; results is
  // sized beforehand so that calls write separate elements.
  const int slots = ThePool && ThePool->threads > 1 ? ThePool->threads : 1;
  current.assign(slots, std::vector<float>(objects.size(), 0.0f));
  proposed.assign(slots, std::vector<float>(objects.size(), 0.0f));
}

void WLCacher::Run(int first, int count, int slot) {
  std::vector<float>& cur = current[slot < (int)current.size() ? slot : 0];
  std::vector<float>& pro = proposed[slot < (int)proposed.size() ? slot : 0];
  const int k = static_cast<int>(objects.size());
  const int p = paintedIndex;
  for (int i = first; i < first + count; ++i) {
    const int v = masked[i];
    for (int j = 0; j < k; ++j) cur[j] = matches[j] ? RawWeight(scene, objects[j], mesh, v) : 0.0f;
    const float f = std::clamp(values[v], 0.0f, 1.0f);
    // The vertex already has the wanted weight, so its raw values are kept without normalising and
    // no object is marked as changed.
    if (f == cur[p]) {
      for (int j = 0; j < k; ++j) results[j][i] = cur[j];
      continue;
    }
    pro = cur;
    NormalizeWeightList(pro.data(), k);
    if (k == 1) {
      pro[0] = 1;
    } else if (p == 0) {
      // Painting the root shares 1 - f among the others in proportion: 0.2, 0.6, 0.2 with f 0.6
      // becomes 0.6, 0.3, 0.1. If no other object has weight here, the root stays at 1.
      float l = 0;
      for (int j = 1; j < k; ++j) l += pro[j];
      if (l == 0) {
        pro[0] = 1;
      } else {
        for (int j = 1; j < k; ++j) pro[j] *= (1 - f) / l;
        pro[0] = f;
      }
    } else {
      float l = 0;
      for (int j = 1; j < k; ++j)
        if (j != p) l += pro[j];
      if (l == 0) {
        pro[0] = 1 - f;
      } else if (pro[0] < 0.00001f) {
        for (int j = 1; j < k; ++j) pro[j] *= (1 - f) / l;
      } else if (f >= pro[p]) {
        // A raised weight is taken from the root first. With root 0.5, painted 0.2 and sibling
        // 0.3, f 0.6 leaves the root 0.1; f 0.9 would make t 1.2, so the root gets 0 and the
        // sibling shrinks to 0.1.
        const float t = l + f;
        if (t < 1) {
          pro[0] = 1 - t;
        } else {
          pro[0] = 0;
          for (int j = 1; j < k; ++j) pro[j] *= (1 - f) / l;
        }
      } else {
        // Lowered below its weight: the freed weight goes to the root and
        // the siblings keep theirs (scaling them would overfill the vertex
        // while the root keeps its own).
        pro[0] += pro[p] - f;
      }
      // Set last, because the scaling loops above also run over the painted entry.
      pro[p] = f;
    }
    for (int j = 0; j < k; ++j) {
      // The comparison is with the raw weights, so an object is also marked when normalising alone
      // moved its value.
      if (pro[j] != cur[j]) changed[j] = 1;
      results[j][i] = pro[j];
    }
  }
}

void WLCacher::Commit() {
  for (size_t j = 0; j < objects.size(); ++j) {
    if (!changed[j]) continue;
    const int o = objects[j];
    // Starts from the stored weights, so that vertices outside the work list are passed on with
    // the values they had; an object not matched to this mesh starts from zeros.
    std::vector<float> full(vertexCount, 0.0f);
    if (matches[j])
      for (int i = 0, n = ListCount(scene, A_OBJ, o, ObjF::GeoHVertices); i < n; ++i) {
        const int u = IntAt(scene, A_OBJ, o, ObjF::GeoHVertices, i);
        if (u >= 0 && u < vertexCount) full[u] = hasWeights[j] ? StoredWeight(scene, o, i) : 1.0f;
      }
    for (int i = 0; i < maskedCount; ++i) full[masked[i]] = results[j][i];
    std::vector<uint8_t> nonZero(vertexCount);
    for (int v = 0; v < vertexCount; ++v) nonZero[v] = full[v] != 0;
    SetGeoHVertexWeights(scene, ObjRef{o}, mesh, nonZero.data(), full.data());
  }
}

void PaintGeoHWeights(QilI* s, int object, int mesh, const uint8_t* mask, const float* values) {
  const int n = ListCount(s, A_MESH, mesh, MeshF::Vertices);
  if (n == 0) return;
  std::vector<uint8_t> m(mask, mask + n);
  std::vector<float> v(n, 1.0f);
  if (values) v.assign(values, values + n);
  if (s->GeoHMeshMatches(ObjRef{object}, mesh)) {
    const int listed = ListCount(s, A_OBJ, object, ObjF::GeoHVertices);
    const bool paired = ListCount(s, A_OBJ, object, ObjF::GeoHWeights) == listed;
    for (int i = 0; i < listed; ++i) {
      const int u = IntAt(s, A_OBJ, object, ObjF::GeoHVertices, i);
      if (u < 0 || u >= n) continue;
      const float stored = paired ? StoredWeight(s, object, i) : 1.0f;
      // A vertex already at the wanted weight is dropped from the work.
      if (m[u] && v[u] == stored) {
        m[u] = 0;
      } else if (!m[u]) {
        // A listed vertex outside the mask joins the work with a target of 0.
        m[u] = 1;
        v[u] = 0;
      }
    }
  }
  WLCacher cacher(s, object, mesh, m.data(), v.data());
  // Run indexes its rows with paintedIndex, so an object outside the mesh's hierarchy has to stop
  // here.
  if (cacher.paintedIndex < 0 || cacher.maskedCount == 0) return;
  ParallelPool::Run(ThePool, &cacher, 0, cacher.maskedCount, 10);
  cacher.Commit();
}
