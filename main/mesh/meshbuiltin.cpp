#include "mesh/meshbuiltin.h"

#include <algorithm>
#include <cmath>

#include "core/base/assert.h"
#include "mesh/data/meshgeom.h"
#include "mesh/meshprim.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

// The tables are made here by sweeping circles along short paths instead of
// being typed in as thousands of numbers: each part is a ring of vertices
// per path point (a single vertex where the radius is 0, closing the part
// with a fan), and the whole table is finally stretched onto the extent the
// kind is drawn and sized with. The ring counts are chosen so that the
// tables have exactly 1863/3692, 554/1000 and 37/62 vertices and faces.

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Box3 {
  double lo[3], hi[3];
};

struct Builder {
  std::vector<Vector> v;
  std::vector<Face> f;
  int all = 7;  // flags of the quads' and fans' triangles; 0 keeps the hidden diagonals

  int Count() const { return static_cast<int>(v.size()); }
  void Tri(int flags, int a, int b, int c) { f.push_back(Face{flags, {a, b, c}}); }
  // The quad a b c d (counter-clockwise from outside) as two triangles.
  void Quad(int a, int b, int c, int d) {
    Tri(all ? all : 5, a, b, d);
    Tri(all ? all : 3, b, c, d);
  }
};

Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Cross(const Vector& a, const Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector Unit(const Vector& a) {
  const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return l > 0 ? Vector{a.x / l, a.y / l, a.z / l} : a;
}

// A right-handed frame (u, w, t) around the tangent t.
void Frame(const Vector& t, Vector* u, Vector* w) {
  const Vector ref = std::fabs(t.y) < 0.9 ? Vector{0, 1, 0} : Vector{1, 0, 0};
  *u = Unit(Cross(ref, t));
  *w = Cross(t, *u);
}

// A ring fan closing a polygon without a centre vertex; `outward` true when
// the ring's own turning direction faces outside. Only the polygon's edges
// are visible.
void CapFan(Builder* g, int first, int n, bool outward) {
  for (int i = 1; i + 1 < n; ++i) {
    const int a = first, b = first + i, c = first + i + 1;
    if (outward) {
      g->Tri((i == 1 ? 1 : 0) | 2 | (i + 2 == n ? 4 : 0), a, b, c);
    } else {
      g->Tri((i + 2 == n ? 1 : 0) | 2 | (i == 1 ? 4 : 0), a, c, b);
    }
  }
}

// Circles of n vertices around the path points c[i] with radii r[i]; a
// radius of 0 at either end is one pole vertex closing that end with a fan.
// Returns the first vertex of each ring (a pole counts as a ring of one).
std::vector<int> Sweep(Builder* g, const std::vector<Vector>& c, const std::vector<double>& r, int n) {
  const int m = static_cast<int>(c.size());
  std::vector<int> first(m);
  for (int i = 0; i < m; ++i) {
    first[i] = g->Count();
    if ((i == 0 || i == m - 1) && r[i] == 0) {
      g->v.push_back(c[i]);
      continue;
    }
    const Vector t = Unit(Sub(c[std::min(i + 1, m - 1)], c[std::max(i - 1, 0)]));
    Vector u, w;
    Frame(t, &u, &w);
    for (int k = 0; k < n; ++k) {
      const double a = 2 * kPi * k / n, cu = r[i] * std::cos(a), sw = r[i] * std::sin(a);
      g->v.push_back({c[i].x + cu * u.x + sw * w.x, c[i].y + cu * u.y + sw * w.y, c[i].z + cu * u.z + sw * w.z});
    }
  }
  const int fan = g->all ? g->all : 7;
  for (int i = 0; i + 1 < m; ++i) {
    const int lo = first[i], hi = first[i + 1];
    const bool lowPole = i == 0 && r[0] == 0, highPole = i + 2 == m && r[m - 1] == 0;
    for (int k = 0; k < n; ++k) {
      const int k1 = (k + 1) % n;
      if (lowPole) {
        g->Tri(fan, lo, hi + k1, hi + k);
      } else if (highPole) {
        g->Tri(fan, lo + k, lo + k1, hi);
      } else {
        g->Quad(lo + k, lo + k1, hi + k1, hi + k);
      }
    }
  }
  return first;
}

// A closed ellipsoid-like part from a to b of the given greatest radius:
// n around, `rows` latitude rows (rows - 1 rings and two poles).
void Capsule(Builder* g, const Vector& a, const Vector& b, double radius, int n, int rows) {
  std::vector<Vector> c;
  std::vector<double> r;
  for (int i = 0; i <= rows; ++i) {
    const double th = kPi * i / rows, s = 0.5 - 0.5 * std::cos(th);
    c.push_back({a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)});
    r.push_back(i == 0 || i == rows ? 0 : radius * std::sin(th));
  }
  Sweep(g, c, r, n);
}

// Points along the quadratic curve a, control q, b (count >= 2).
std::vector<Vector> Curve(const Vector& a, const Vector& q, const Vector& b, int count) {
  std::vector<Vector> out;
  for (int i = 0; i < count; ++i) {
    const double t = double(i) / (count - 1), s = 1 - t;
    out.push_back({s * s * a.x + 2 * s * t * q.x + t * t * b.x, s * s * a.y + 2 * s * t * q.y + t * t * b.y,
                   s * s * a.z + 2 * s * t * q.z + t * t * b.z});
  }
  return out;
}

// Stretches every axis of the vertices onto the box and stores them as floats.
BuiltInMeshTable Finish(const Builder& g, const Box3& box) {
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (const Vector& p : g.v) {
    const double q[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], q[a]), hi[a] = std::max(hi[a], q[a]);
  }
  BuiltInMeshTable t;
  t.faces = g.f;
  for (const Vector& p : g.v) {
    const double q[3] = {p.x, p.y, p.z};
    float o[3];
    for (int a = 0; a < 3; ++a)
      o[a] = static_cast<float>(box.lo[a] + (q[a] - lo[a]) / (hi[a] - lo[a]) * (box.hi[a] - box.lo[a]));
    t.vertices.push_back(FVector{o[0], o[1], o[2]});
  }
  return t;
}

// About 1.09 units tall, facing along y, the left arm hanging a little
// further out than the right.
BuiltInMeshTable MakeGuy() {
  Builder g;
  Capsule(&g, {-0.065, 0, 0}, {-0.06, 0, 0.52}, 0.045, 14, 22);  // legs
  Capsule(&g, {0.065, 0, 0}, {0.06, 0, 0.52}, 0.045, 14, 22);
  Capsule(&g, {0, 0, 0.44}, {0, 0, 0.62}, 0.085, 20, 10);          // hips
  Capsule(&g, {0, 0, 0.55}, {0, 0, 0.9}, 0.08, 24, 16);            // torso
  Capsule(&g, {-0.1, 0, 0.87}, {-0.27, 0, 0.5}, 0.034, 12, 20);    // arms
  Capsule(&g, {0.1, 0, 0.87}, {0.21, 0, 0.48}, 0.034, 12, 20);
  std::vector<Vector> neck;
  for (int i = 0; i < 15; ++i) neck.push_back({0, 0, 0.86 + 0.1 * i / 14});
  Sweep(&g, neck, std::vector<double>(15, 0.03), 3);               // neck, hidden inside
  Capsule(&g, {0, 0.004, 0.92}, {0, 0.004, 1.09}, 0.078, 20, 12);  // head
  return Finish(g, {{-0.2745, -0.0814, -0.0029}, {0.2183, 0.0867, 1.0876}});
}

// Standing on z = 0 with the spout towards +x and the handle towards -x.
BuiltInMeshTable MakeTeapot() {
  Builder g;
  const double bodyZ[9] = {0, 0, 0.08, 0.2, 0.35, 0.5, 0.62, 0.7, 0.74};
  const double bodyR[9] = {0, 0.45, 0.56, 0.62, 0.6357, 0.6, 0.52, 0.42, 0.37};
  std::vector<Vector> c;
  std::vector<double> r;
  for (int i = 0; i < 9; ++i) c.push_back({0, 0, bodyZ[i]}), r.push_back(bodyR[i]);
  Sweep(&g, c, r, 28);  // body, open at the top under the lid
  c = {{0, 0, 0.73}, {0, 0, 0.8}, {0, 0, 0.86}, {0, 0, 0.92}, {0, 0, 1.0}};
  r = {0.39, 0.3, 0.1, 0.08, 0};
  Sweep(&g, c, r, 28);  // lid up to the knob
  std::vector<double> spoutR;
  for (int i = 0; i < 9; ++i) spoutR.push_back(0.12 - 0.07 * i / 8);
  Sweep(&g, Curve({0.5, 0, 0.25}, {0.95, 0, 0.3}, {1.06, 0, 0.75}, 9), spoutR, 12);
  Sweep(&g, Curve({-0.55, 0, 0.62}, {-1.15, 0, 0.45}, {-0.56, 0, 0.2}, 9), std::vector<double>(9, 0.04), 12);
  return Finish(g, {{-0.9517, -0.6357, -0.0009}, {1.0917, 0.6357, 1.0}});
}

// A box body centred on the origin with a lens barrel and hood towards +y;
// only the outlines of its flat sides show as edges.
BuiltInMeshTable MakeDummyCam() {
  Builder g;
  g.all = 0;
  for (int i = 0; i < 8; ++i) g.v.push_back({i & 1 ? 0.25 : -0.25, i & 2 ? 0.25 : -0.25, i & 4 ? 0.5 : -0.5});
  const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (const auto& q : quads) g.Quad(q[0], q[1], q[2], q[3]);
  const std::vector<int> barrel = Sweep(&g, {{0, 0.25, 0}, {0, 0.5, 0}}, {0.12, 0.14}, 8);
  CapFan(&g, barrel[0], 8, false);
  CapFan(&g, barrel[1], 8, true);
  const std::vector<int> hood = Sweep(&g, {{0, 0.4, 0}, {0, 0.63, 0}}, {0, 0.2}, 12);
  CapFan(&g, hood[1], 12, true);
  return Finish(g, {{-0.25, -0.25, -0.5}, {0.25, 0.63, 0.5}});
}

}  // namespace

const BuiltInMeshTable* GetBuiltInMeshTable(int kind) {
  static const BuiltInMeshTable guy = MakeGuy(), teapot = MakeTeapot(), camera = MakeDummyCam();
  switch (kind) {
    case kPrimGuy: return &guy;
    case kPrimTeapot: return &teapot;
    case kPrimDummyCam: return &camera;
    default: return nullptr;
  }
}

void LoadBuiltInMesh(QilI* scene, int mesh, int kind) {
  const BuiltInMeshTable* table = GetBuiltInMeshTable(kind);
  QM_ASSERT(table);
  const int v0 = scene->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  const int f0 = scene->GetSafeCount(A_MESH, mesh, MeshF::Faces);
  for (size_t i = 0; i < table->vertices.size(); ++i) {
    const FVector& p = table->vertices[i];
    const Vector d{p.x, p.y, p.z};
    scene->Set(DT_VECTOR, &d, sizeof d, A_MESH, mesh, MeshF::Vertices, v0 + static_cast<int>(i));
  }
  for (size_t i = 0; i < table->faces.size(); ++i) {
    Face face = table->faces[i];
    for (int& v : face.v) v += v0;
    scene->Set(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, f0 + static_cast<int>(i));
  }
  UpdateMeshBoundingBox(scene, mesh);
}
