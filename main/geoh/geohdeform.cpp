// The three deformations of a rigged mesh. Each works on the node tree of
// the mesh's parent object, posed at the frame, and touches only the
// vertices the joints list; transforms are products in double precision,
// stored into the array's own precision.
#include <algorithm>
#include <vector>

#include "geoh/access/geoh_pvt.h"
#include "geoh/geohweights.h"
#include "geoh/jeonode.h"
#include "scene/qili.h"

using namespace geoh;

namespace {

// A joint's vertex list and weights, read once; weights of another length
// than the list count as absent (1).
struct VertexList {
  const int32_t* vertices = nullptr;
  const float* weights = nullptr;
  int count = 0;
};

VertexList ListOf(JeoNode* n) {
  VertexList l;
  QilI* s = n->scene;
  const int row = n->objRow;
  if (row < 0 || n->meshRow < 0 || !s->GeoHMeshMatches(ObjRef{row}, n->meshRow)) return l;
  l.count = ListCount(s, A_OBJ, row, ObjF::GeoHVertices);
  if (l.count == 0) return l;
  l.vertices =
      static_cast<const int32_t*>(s->GetElemPtr(DT_INT, 4, A_OBJ, row, ObjF::GeoHVertices, 0));
  if (ListCount(s, A_OBJ, row, ObjF::GeoHWeights) == l.count)
    l.weights =
        static_cast<const float*>(s->GetElemPtr(DT_FLOAT, 4, A_OBJ, row, ObjF::GeoHWeights, 0));
  return l;
}

template <typename T>
inline __attribute__((always_inline)) void Apply(const Transform& g, const T* p, double out[3]) {
  const double x = p[0], y = p[1], z = p[2];
  const double* m = g.m;
  out[0] = x * m[0] + y * m[3] + z * m[6] + m[9];
  out[1] = x * m[1] + y * m[4] + z * m[7] + m[10];
  out[2] = x * m[2] + y * m[5] + z * m[8] + m[11];
}

template <typename F>
void ForEachSameMeshChild(JeoNode* n, F&& f) {
  for (int i = 0; i < n->children.Count(); ++i)
    if (n->children[i]->meshRow == n->meshRow) f(n->children[i]);
}

// --- mode 2 ---

// One joint of the additive deformation: D = G − I (G from the mesh's rest
// to the joint's posed place) and its list, walked by a cursor.
struct AddJoint {
  Transform d;
  VertexList list;
  int cursor = 0;
};

void CollectAdd(JeoNode* k, const Transform& rest, std::vector<AddJoint>* out) {
  ForEachSameMeshChild(k, [&](JeoNode* ch) { CollectAdd(ch, Mul(ch->pivot, rest), out); });
  AddJoint j;
  j.list = ListOf(k);
  if (!j.list.count) return;
  j.d = Mul(Inverse(rest), k->meshSpace);
  j.d.m[0] -= 1, j.d.m[4] -= 1, j.d.m[8] -= 1;
  out->push_back(j);
}

// Vertices are done in blocks that stay in cache: the block's rest
// positions are copied once, then every joint adds the displacements of its
// vertices in the block, in the joints' depth-first order. A joint-by-joint
// pass over the whole array measured five times slower on a 1M-vertex rig
// whose joints share vertices all over the mesh.
constexpr int kAddBlock = 8192;

template <typename T>
void Additive(JeoNode* root, T* xyz, int count) {
  if (!root || count <= 0) return;
  const Transform toMesh = Inverse(root->meshXform);
  std::vector<AddJoint> joints;
  ForEachSameMeshChild(root, [&](JeoNode* ch) { CollectAdd(ch, Mul(ch->pivot, toMesh), &joints); });
  if (joints.empty()) return;
  std::vector<T> rest(3 * size_t(kAddBlock));
  for (int start = 0; start < count; start += kAddBlock) {
    const int end = std::min(count, start + kAddBlock);
    std::copy(xyz + 3 * size_t(start), xyz + 3 * size_t(end), rest.begin());
    for (AddJoint& j : joints) {
      const int32_t* vertices = j.list.vertices;
      for (; j.cursor < j.list.count && vertices[j.cursor] < end; ++j.cursor) {
        const int v = vertices[j.cursor];
        if (v < start) continue;  // only a list out of order gets here
        const double w = j.list.weights ? j.list.weights[j.cursor] : 1.0;
        double p[3];
        Apply(j.d, &rest[3 * size_t(v - start)], p);
        T* q = xyz + 3 * size_t(v);
        for (int c = 0; c < 3; ++c) q[c] += static_cast<T>(w * p[c]);
      }
    }
  }
}

// --- mode 1 ---

struct Contribution {
  double x, y, z;
  double weight;
  int32_t vertex;
};
using Contributions = std::vector<Contribution>;

Contributions MergeSum(const Contributions& a, const Contributions& b) {
  Contributions out;
  out.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].vertex < b[j].vertex)) {
      out.push_back(a[i++]);
    } else if (i == a.size() || b[j].vertex < a[i].vertex) {
      out.push_back(b[j++]);
    } else {
      out.push_back({a[i].x + b[j].x, a[i].y + b[j].y, a[i].z + b[j].z, a[i].weight + b[j].weight,
                     a[i].vertex});
      ++i, ++j;
    }
  }
  return out;
}

Contributions MergeChildFirst(const Contributions& own, const Contributions& kids) {
  Contributions out;
  out.reserve(own.size() + kids.size());
  size_t i = 0, j = 0;
  while (i < own.size() || j < kids.size()) {
    if (j == kids.size() || (i < own.size() && own[i].vertex < kids[j].vertex)) {
      out.push_back(own[i++]);
    } else if (i == own.size() || kids[j].vertex < own[i].vertex) {
      out.push_back(kids[j++]);
    } else {
      const Contribution& o = own[i++];
      const Contribution& g = kids[j++];
      if (g.weight >= 1) {
        out.push_back(g);
      } else if (o.weight + g.weight >= 1) {
        const double k = (1 - g.weight) / o.weight;
        out.push_back({o.x * k + g.x, o.y * k + g.y, o.z * k + g.z, 1, o.vertex});
      } else {
        out.push_back({o.x + g.x, o.y + g.y, o.z + g.z, o.weight + g.weight, o.vertex});
      }
    }
  }
  return out;
}

template <typename T>
Contributions Contrib(JeoNode* n, const Transform& rest, const T* xyz, int count) {
  Contributions kids;
  ForEachSameMeshChild(n, [&](JeoNode* ch) {
    kids = MergeSum(kids, Contrib(ch, Mul(ch->pivot, rest), xyz, count));
  });
  const VertexList l = ListOf(n);
  if (!l.count) return kids;
  const Transform g = Mul(Inverse(rest), n->meshSpace);
  Contributions own;
  own.reserve(l.count);
  for (int i = 0; i < l.count; ++i) {
    const int v = l.vertices[i];
    if (v < 0 || v >= count) continue;
    const double w = l.weights ? l.weights[i] : 1.0;
    double p[3];
    Apply(g, &xyz[3 * size_t(v)], p);
    own.push_back({p[0] * w, p[1] * w, p[2] * w, w, v});
  }
  return MergeChildFirst(own, kids);
}

template <typename T>
void Blend(JeoNode* root, T* xyz, int count) {
  if (!root || count <= 0) return;
  const Transform toMesh = Inverse(root->meshXform);
  Contributions all;
  ForEachSameMeshChild(root, [&](JeoNode* ch) {
    all = MergeSum(all, Contrib(ch, Mul(ch->pivot, toMesh), xyz, count));
  });
  for (const Contribution& c : all) {
    T* p = &xyz[3 * size_t(c.vertex)];
    double q[3] = {c.x, c.y, c.z};
    if (c.weight > 1) {
      for (double& e : q) e /= c.weight;
    } else if (c.weight < 1) {
      for (int k = 0; k < 3; ++k) q[k] += (1 - c.weight) * p[k];
    }
    for (int k = 0; k < 3; ++k) p[k] = static_cast<T>(q[k]);
  }
}

// --- mode 0 ---

template <typename T>
void Nested(JeoNode* k, int flags, T* xyz, int count) {
  if (!k || count <= 0) return;
  const VertexList l = !(flags & kDeformSkipSelf) ? ListOf(k) : VertexList{};
  if (l.count) {
    const Transform j = Mul(Mul(Inverse(k->meshSpace), k->jointXform), k->meshSpace);
    for (int i = 0; i < l.count; ++i) {
      const int v = l.vertices[i];
      if (v < 0 || v >= count) continue;
      T* p = &xyz[3 * size_t(v)];
      double q[3];
      Apply(j, p, q);
      const double w = l.weights ? l.weights[i] : 1.0;
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<T>(l.weights ? p[c] + w * (q[c] - p[c]) : q[c]);
    }
  }
  ForEachSameMeshChild(k, [&](JeoNode* ch) { Nested(ch, flags & ~kDeformSkipSelf, xyz, count); });
}

}  // namespace

void DeformBlendNormalized(JeoNode* root, double* xyz, int count) { Blend(root, xyz, count); }
void DeformBlendNormalized(JeoNode* root, float* xyz, int count) { Blend(root, xyz, count); }
void DeformAdditive(JeoNode* root, double* xyz, int count) { Additive(root, xyz, count); }
void DeformAdditive(JeoNode* root, float* xyz, int count) { Additive(root, xyz, count); }
void DeformNested(JeoNode* node, int flags, double* xyz, int count) {
  Nested(node, flags, xyz, count);
}
void DeformNested(JeoNode* node, int flags, float* xyz, int count) {
  Nested(node, flags, xyz, count);
}
