/*
 * Keeps three parallel facts on each rig object: the vertices it moves, their weights, and the
 * faces lying wholly within them. SetGeoHVertexWeights is the central writer and stores vertices
 * in ascending order, which the lookup by FindGeoHVertex relies on. NormalizeGeoHWeights loads a
 * whole rig into object-by-vertex tables, balances each vertex and writes every object back
 * through that same writer. GetVertexBoneWeights computes a similar balance for one vertex without
 * storing it. Readers here treat weights as valid when that list is as long as the vertex list,
 * and otherwise use 1.
 */
#include "geoh/geohweights.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "core/base/str.h"
#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "mesh/data/gmcache.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

using namespace geoh;

namespace {

// A list replaced in one step (one undo record).
template <typename T>
void PutList(QilI* s, int type, T def, int row, int field, const std::vector<T>& values) {
  // The new list is sized first and then filled by one copy. PutNode takes it into the scene, so
  // it is not deleted here; def is the list's default element.
  auto* l = new ListHdr(type, &def, sizeof def);
  const int n = static_cast<int>(values.size());
  l->ReserveElems(n);
  l->PadToCount(n);
  if (n) std::memcpy(l->Elem(0), values.data(), n * sizeof(T));
  s->PutNode(l, A_OBJ, row, field);
}

}  // namespace

// The mask, and weights when given, must hold one entry per mesh vertex.
void SetGeoHVertexWeights(QilI* s, ObjRef o, int mesh, const uint8_t* mask, const float* weights) {
  const int nv = ListCount(s, A_MESH, mesh, MeshF::Vertices);
  const int nf = ListCount(s, A_MESH, mesh, MeshF::Faces);
  std::vector<uint8_t> own;
  if (mask) {
    std::vector<int32_t> vertices;
    std::vector<float> values;
    vertices.reserve(nv);
    if (weights) values.reserve(nv);
    for (int v = 0; v < nv; ++v) {
      if (!mask[v]) continue;
      vertices.push_back(v);
      if (weights) values.push_back(weights[v]);
    }
    // Without weights this stores an empty list, which drops old weights that would no longer line
    // up with the new vertices.
    PutList(s, DT_FLOAT, 1.0f, o.row, ObjF::GeoHWeights, values);
    PutList(s, DT_INT, int32_t{-1}, o.row, ObjF::GeoHVertices, vertices);
  } else {
    // With no mask given, one is rebuilt from the stored list; numbers outside the mesh are
    // ignored, and the face pass below then works the same for both cases.
    own.assign(nv, 0);
    for (int i = 0, n = ListCount(s, A_OBJ, o.row, ObjF::GeoHVertices); i < n; ++i) {
      const int v = IntAt(s, A_OBJ, o.row, ObjF::GeoHVertices, i);
      if (v >= 0 && v < nv) own[v] = 1;
    }
    mask = own.data();
  }
  // The faces whose three corners are all listed, read in place.
  std::vector<int32_t> faces;
  faces.reserve(nf);
  const auto* list = nf ? static_cast<ListHdr*>(s->GetNode(A_MESH, mesh, MeshF::Faces)) : nullptr;
  // Direct copying is used when stored elements have exactly the size of Face; otherwise each face
  // goes through the slower Get.
  const uint8_t* packed = list && list->Elem_Len() == sizeof(Face) ? list->Elem(0) : nullptr;
  for (int f = 0; f < nf; ++f) {
    Face face{};
    if (packed)
      std::memcpy(&face, packed + static_cast<size_t>(f) * sizeof face, sizeof face);
    else
      s->Get(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, f);
    bool in = true;
    // Corner numbers are range-checked before they index the mask, so a face naming an absent
    // vertex is left out.
    for (int k = 0; k < 3 && in; ++k) in = face.v[k] >= 0 && face.v[k] < nv && mask[face.v[k]];
    if (in) faces.push_back(f);
  }
  PutList(s, DT_INT, int32_t{-1}, o.row, ObjF::GeoHFaces, faces);
  // An object that already matches the mesh keeps its recorded binding.
  if (!s->GeoHMeshMatches(o, mesh)) s->SetGeoHMesh(o, mesh);
}

int FindGeoHVertex(QilI* s, ObjRef o, int vertex, int* insertAt) {
  return FindSortedInt(s, A_OBJ, o.row, ObjF::GeoHVertices, vertex, insertAt);
}

// Vertices and weights are emptied together, so that neither list outlives the other.
void ClearGeoHVertexWeights(QilI* s, ObjRef o) {
  for (int field : {int{ObjF::GeoHVertices}, int{ObjF::GeoHWeights}}) {
    const int n = ListCount(s, A_OBJ, o.row, field);
    if (n) s->Delete(n, A_OBJ, o.row, field, 0);
  }
}

void ClearGeoHFaces(QilI* s, ObjRef o) {
  const int n = ListCount(s, A_OBJ, o.row, ObjF::GeoHFaces);
  if (n) s->Delete(n, A_OBJ, o.row, ObjF::GeoHFaces, 0);
}

void FormatGeoHStamp(time_t t, Str* out) {
  struct tm local {
  }, gmt{};
  localtime_r(&t, &local);
  gmtime_r(&t, &gmt);
  char a[64], b[64];
  strftime(a, sizeof a, "%Y-%m-%dT%H:%M:%S", &local);
  strftime(b, sizeof b, " (%Y-%m-%dT%H:%M:%SGMT)", &gmt);
  out->Printf("%s%s", a, b);
}

void SetGeoHWeightMapFile(QilI* s, ObjRef o, const char* path) {
  s->SetString(path, A_OBJ, o.row, ObjF::GeoVertexWeightFile);
  struct stat st {};
  // A file that cannot be examined is stamped with the present time.
  const time_t t = ::stat(path, &st) == 0 ? st.st_mtime : time(nullptr);
  Str stamp;
  FormatGeoHStamp(t, &stamp);
  s->SetString(stamp.Text(), A_OBJ, o.row, ObjF::GeoVertexWeightStamp);
}

// The output is zeroed first, so each early return leaves the origin as the answer.
void GetGeoHCentroid(QilI* s, double out[3], ObjRef o, int frame) {
  out[0] = out[1] = out[2] = 0;
  int holder = -1;
  const int mesh = s->FindGeoHMesh(o, &holder);
  if (mesh < 0) return;
  // The mesh's own parent object stands for the whole mesh, so its list is passed over even if it
  // has one.
  const bool ownList =
      IntOr(s, -1, A_MESH, mesh, MeshF::Parent) != o.row && s->GeoHMeshMatches(o, mesh);
  GMCache* cache = GetGMCache(s, mesh, frame);
  if (!cache) return;
  cache->UpdateVertices(0);
  const int listed = ownList ? ListCount(s, A_OBJ, o.row, ObjF::GeoHVertices) : 0;
  const bool weighted = listed > 0 && ListCount(s, A_OBJ, o.row, ObjF::GeoHWeights) == listed;
  double sum[3] = {0, 0, 0}, total = 0;
  const int n = listed > 0 ? listed : cache->vertexCount;
  for (int i = 0; i < n; ++i) {
    const int v = listed > 0 ? IntAt(s, A_OBJ, o.row, ObjF::GeoHVertices, i) : i;
    if (v < 0 || v >= cache->vertexCount) continue;
    float w = 1;
    if (weighted) s->Get(DT_FLOAT, &w, 4, A_OBJ, o.row, ObjF::GeoHWeights, i);
    double p[3];
    cache->GetVertex(v, p);
    for (int k = 0; k < 3; ++k) sum[k] += w * p[k];
    total += w;
  }
  // Guards the division. Otherwise weights 1 and 0.5 at x = 0 and x = 3 give 1.5 / 1.5 = 1.
  if (total == 0) return;
  for (int k = 0; k < 3; ++k) out[k] = sum[k] / total;
}

// --- normalising a rig ---

namespace {

// Working tables of one normalisation. Row j belongs to objects[j], and the vertices of one object
// lie next to each other, so a row can be handed to SetGeoHVertexWeights as it stands.
struct WeightNormalizer {
  QilI* scene;
  int mesh, root, rebuild;
  int vertexCount;
  std::vector<int> objects;      // rows, the root first
  std::vector<int> parentIndex;  // index in objects of each one's parent, -1 for the root
  std::vector<uint8_t> bound;    // object-major
  std::vector<float> weight;
  int changed = 0;

  void Collect(int row, int parent, int depth) {
    const int index = static_cast<int>(objects.size());
    objects.push_back(row);
    parentIndex.push_back(parent);
    if (depth >= kGeoHMaxDepth) return;
    ForEachGeoHChild(scene, row, [&](int c) {
      // A child with meshes of its own is left out together with everything below it.
      if (ListCount(scene, A_OBJ, c, ObjF::GeoHMeshes) == 0) Collect(c, index, depth + 1);
    });
  }
  uint8_t& B(int j, int v) { return bound[size_t(j) * vertexCount + v]; }
  float& W(int j, int v) { return weight[size_t(j) * vertexCount + v]; }
};

}  // namespace

int NormalizeGeoHWeights(QilI* s, int mesh, int rebuild) {
  WeightNormalizer k{s, mesh, IntOr(s, -1, A_MESH, mesh, MeshF::Parent), rebuild,
                     ListCount(s, A_MESH, mesh, MeshF::Vertices)};
  // The parent row is checked before Collect walks from it.
  if (k.root < 0 || k.root >= s->GetSafeCount(A_OBJ)) return -1;
  k.Collect(k.root, -1, 0);
  const int nj = static_cast<int>(k.objects.size());
  if (nj < 2) return -1;
  const int nv = k.vertexCount;
  k.bound.assign(size_t(nj) * nv, 0);
  k.weight.assign(size_t(nj) * nv, 0.0f);
  for (int j = 0; j < nj; ++j) {
    const ObjRef o{k.objects[j]};
    // An object not matched to this mesh still keeps its row, with nothing bound.
    if (!s->GeoHMeshMatches(o, mesh)) continue;
    const int n = ListCount(s, A_OBJ, o.row, ObjF::GeoHVertices);
    const bool weighted = ListCount(s, A_OBJ, o.row, ObjF::GeoHWeights) == n && n > 0;
    for (int i = 0; i < n; ++i) {
      const int v = IntAt(s, A_OBJ, o.row, ObjF::GeoHVertices, i);
      if (v < 0 || v >= nv) continue;
      float w = 1;
      if (weighted) s->Get(DT_FLOAT, &w, 4, A_OBJ, o.row, ObjF::GeoHWeights, i);
      k.B(j, v) = 1;
      k.W(j, v) = w;
    }
  }
  if (rebuild) {
    for (int v = 0; v < nv; ++v) k.B(0, v) = 1, k.W(0, v) = 1;
    // Objects are listed depth first, parents before children: each parent
    // gives up what its children hold.
    for (int c = 1; c < nj; ++c) {
      const int p = k.parentIndex[c];
      for (int v = 0; v < nv; ++v) {
        if (!k.B(c, v)) continue;
        // Each parent has already been taken from its own parent at full weight. Root 1, child 0.8
        // and grandchild 0.3 thus end as 0.2, 0.5 and 0.3, which again sum to 1.
        const float rest = k.W(p, v) - k.W(c, v);
        k.W(p, v) = rest > 0 ? rest : 0;
        k.B(p, v) = k.W(p, v) > 0;
      }
    }
  }
  for (int v = 0; v < nv; ++v) {
    double sum = 0;
    for (int j = 0; j < nj; ++j) {
      if (!k.B(j, v)) k.W(j, v) = 0;
      const float w = k.W(j, v);
      // Values within 0.00001 of 0 or 1 are snapped, so rounding dust neither binds a vertex nor
      // counts as a change; larger values become 1 and negative ones 0.
      if (w > 0.99999f) {
        k.W(j, v) = 1;
        sum += 1;
      } else if (w > 0.00001f) {
        sum += w;
      } else {
        k.W(j, v) = 0;
      }
    }
    if (sum > 1.00001) {
      const double e = k.W(0, v);
      // The root yields first: root 0.5 and a joint at 0.8 sum to 1.3, so the root drops to 0.2.
      if (sum - 1 <= e) {
        k.W(0, v) = static_cast<float>(e - (sum - 1));
      } else {
        k.W(0, v) = 0;
        // Here the root cannot cover the excess. Root 0.1 with joints 0.8 and 0.4 gives root 0 and
        // the joints divided by 1.2, about 0.667 and 0.333.
        for (int j = 1; j < nj; ++j) k.W(j, v) = static_cast<float>(k.W(j, v) / (sum - e));
      }
      ++k.changed;
    } else if (sum < 0.99999) {
      // The root takes up what is missing: a lone joint at 0.6 leaves it 0.4.
      k.W(0, v) = static_cast<float>(k.W(0, v) + (1 - sum));
      ++k.changed;
    }
    for (int j = 0; j < nj; ++j) k.B(j, v) = k.W(j, v) > 0;
  }
  for (int j = 0; j < nj; ++j) {
    const ObjRef o{k.objects[j]};
    // Every collected object is written, so one that did not match the mesh before is bound to it
    // now.
    SetGeoHVertexWeights(s, o, mesh, &k.bound[size_t(j) * nv], &k.weight[size_t(j) * nv]);
    if (!rebuild) continue;
    const int lock = IntOr(s, 0, A_OBJ, o.row, ObjF::GeoHLock);
    // The lock is lifted around the mode change and then put back to the value read.
    s->SetInt(0, A_OBJ, o.row, ObjF::GeoHLock);
    s->SetGeoHFancyBones(o, 2);
    s->SetInt(lock, A_OBJ, o.row, ObjF::GeoHLock);
  }
  return k.changed;
}

// --- bone weights of a vertex ---

namespace {
void CollectBones(QilI* s, int row, std::vector<int>* out, int depth) {
  // The row is added before its children, which puts the root at index 0.
  out->push_back(row);
  if (depth > 1000) return;  // a damaged hierarchy cannot recurse for ever
  ForEachGeoHChild(s, row, [&](int c) { CollectBones(s, c, out, depth + 1); });
}
}  // namespace

int GetVertexBoneWeights(QilI* s, int mesh, int vertex, std::vector<int>* bones,
                         std::vector<float>* weights) {
  bones->clear();
  weights->clear();
  const int root = IntOr(s, -1, A_MESH, mesh, MeshF::Parent);
  if (root < 0 || root >= s->GetSafeCount(A_OBJ)) return 0;
  CollectBones(s, root, bones, 0);
  weights->assign(bones->size(), 0.0f);
  double others = 0;
  // Starts after the root, whose own list is not consulted: its share is whatever the others
  // leave.
  for (size_t k = 1; k < bones->size(); ++k) {
    const ObjRef o{(*bones)[k]};
    if (!s->GeoHMeshMatches(o, mesh)) continue;
    int at = 0;
    const int i = FindGeoHVertex(s, o, vertex, &at);
    if (i < 0) continue;
    float w = 1;
    if (ListCount(s, A_OBJ, o.row, ObjF::GeoHWeights) == ListCount(s, A_OBJ, o.row, ObjF::GeoHVertices))
      s->Get(DT_FLOAT, &w, 4, A_OBJ, o.row, ObjF::GeoHWeights, i);
    // Drops zero, negative and NaN weights, which would spoil the sum.
    if (!(w > 0)) continue;
    (*weights)[k] = w;
    others += w;
  }
  // Descendants at 0.9 and 0.6 sum to 1.5 and become 0.6 and 0.4, with the root left at 0; a sum
  // of 0.7 leaves the root 0.3.
  if (others > 1) {
    for (size_t k = 1; k < weights->size(); ++k) (*weights)[k] = static_cast<float>((*weights)[k] / others);
  } else {
    (*weights)[0] = static_cast<float>(1 - others);
  }
  return static_cast<int>(bones->size());
}
