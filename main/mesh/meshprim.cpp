#include "mesh/meshprim.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/data/meshgeom.h"
#include "mesh/data/meshscratch.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxSegments = 1024;

// The geometry of one primitive, built in memory and then written out.
struct Geo {
  std::vector<Vector> v, n;
  std::vector<Point> t;
  std::vector<Face> f;
  int Count() const { return static_cast<int>(v.size()); }
  void Add(const Vector& p, const Vector& nrm, double u, double w) {
    v.push_back(p);
    n.push_back(nrm);
    t.push_back(Point{u, w});
  }
  void Tri(int flags, int a, int b, int c) { f.push_back(Face{flags, {a, b, c}}); }
  // The cell below-left of (i, j) in a grid of rows `stride` wide.
  void Quad(int first, int stride, int i, int j) {
    const int lo = first + i * stride + j, hi = lo + stride;
    Tri(5, lo, lo + 1, hi);
    Tri(3, lo + 1, hi + 1, hi);
  }
};

Vector Plus(const Vector& a, const Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector Times(double s, const Vector& a) { return {s * a.x, s * a.y, s * a.z}; }
Vector Unit(const Vector& a) {
  const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return l > 0 ? Times(1 / l, a) : a;
}

// A patch's texture range and its orientation type 0-3.
struct PatchRect {
  double uLow, uHigh, vLow, vHigh;
  int type;
};

// Texture steps of a patch of `cols` columns and `rows` rows.
void Steps(const PatchRect& r, int cols, int rows, double* du, double* dv) {
  const bool across = r.type == 1 || r.type == 3;
  *du = (r.uHigh - r.uLow) / (across ? rows : cols);
  *dv = (r.vHigh - r.vLow) / (across ? cols : rows);
}

// A flat patch of a by b cells from O along A and B, one normal throughout.
void AddQuadPatch(Geo* g, const Vector& o, const Vector& nrm, const Vector& ea, const Vector& eb, int a, int b,
                  const PatchRect& r) {
  double du, dv;
  Steps(r, a, b, &du, &dv);
  const int first = g->Count();
  for (int i = 0; i <= b; ++i)
    for (int j = 0; j <= a; ++j) {
      const Vector p = Plus(o, Plus(Times(double(j) / a, ea), Times(double(i) / b, eb)));
      switch (r.type) {
        case 0: g->Add(p, nrm, r.uLow + j * du, r.vLow + i * dv); break;
        case 1: g->Add(p, nrm, r.uLow + (b - i) * du, r.vLow + j * dv); break;
        case 2: g->Add(p, nrm, r.uLow + (a - j) * du, r.vLow + (b - i) * dv); break;
        default: g->Add(p, nrm, r.uLow + i * du, r.vLow + (a - j) * dv); break;
      }
    }
  for (int i = 0; i < b; ++i)
    for (int j = 0; j < a; ++j) g->Quad(first, a + 1, i, j);
}

// A triangular side from the base edge O .. O + A (h segments) up to the
// apex (0, 0, 1) in `a` rows; the apex keeps one vertex per base segment so
// that each apex triangle has its own texture point.
void AddApexPatch(Geo* g, const Vector& o, const Vector& nrm, const Vector& ea, int h, int a, const PatchRect& r) {
  const Vector n = Unit(nrm), apex{0, 0, 1};
  double du, dv;
  Steps(r, h, a, &du, &dv);
  const int first = g->Count();
  for (int w = 0; w <= a; ++w) {
    const double s = double(a - w) / a;
    for (int k = (w == a ? 1 : 0); k <= h; ++k) {
      const Vector q = Plus(o, Times(double(k) / h, ea));
      const Vector p = Plus(apex, Times(s, Plus(q, Times(-1, apex))));
      switch (r.type) {
        case 0: g->Add(p, n, 0.5 + s * (r.uLow + k * du - 0.5), r.vLow + w * dv); break;
        case 1: g->Add(p, n, r.uLow + (a - w) * du, 0.5 + s * (r.vLow + k * dv - 0.5)); break;
        case 2: g->Add(p, n, 0.5 + s * (r.uLow + (h - k) * du - 0.5), r.vLow + (a - w) * dv); break;
        default: g->Add(p, n, r.uLow + w * du, 0.5 + s * (r.vLow + (h - k) * dv - 0.5)); break;
      }
    }
  }
  for (int i = 0; i + 1 < a; ++i)
    for (int j = 0; j < h; ++j) g->Quad(first, h + 1, i, j);
  const int last = first + (a - 1) * (h + 1), top = first + a * (h + 1);
  for (int k = 0; k < h; ++k) g->Tri(7, last + k, last + k + 1, top + k);
}

// A cell rectangle (u range, v range, in cells) and its type.
struct Cells {
  int u0, u1, v0, v1, type;
};

// The texture net `net` of a box of J x K x L segments: the six faces'
// rectangles (front, back, left, right, top, bottom) and the grid size.
void BoxNet(int net, int J, int K, int L, Cells c[6], int* W, int* H) {
  switch (net) {
    case 0:
      *W = J + 2 * K, *H = 2 * K + 2 * L;
      c[0] = {K, K + J, K, K + L, 0}, c[1] = {K, K + J, 2 * K + L, 2 * K + 2 * L, 2};
      c[2] = {0, K, K, K + L, 0}, c[3] = {K + J, 2 * K + J, K, K + L, 0};
      c[4] = {K, K + J, K + L, 2 * K + L, 0}, c[5] = {K, K + J, 0, K, 0};
      break;
    case 1:
      *W = J + 2 * L, *H = 2 * K + 2 * L;
      c[0] = {L, L + J, K, K + L, 0}, c[1] = {L, L + J, 2 * K + L, 2 * K + 2 * L, 2};
      c[2] = {0, L, K + L, 2 * K + L, 3}, c[3] = {L + J, 2 * L + J, K + L, 2 * K + L, 1};
      c[4] = {L, L + J, K + L, 2 * K + L, 0}, c[5] = {L, L + J, 0, K, 0};
      break;
    case 2:
      *W = 2 * J + 2 * L, *H = K + 2 * J;
      c[0] = {L + J, 2 * L + J, 0, J, 1}, c[1] = {L + J, 2 * L + J, J + K, 2 * J + K, 1};
      c[2] = {0, L, J, J + K, 3}, c[3] = {L + J, 2 * L + J, J, J + K, 1};
      c[4] = {L, L + J, J, J + K, 0}, c[5] = {2 * L + J, 2 * L + 2 * J, J, J + K, 2};
      break;
    case 3:
      *W = 2 * J + 2 * L, *H = K + 2 * L;
      c[0] = {L, L + J, 0, L, 0}, c[1] = {L, L + J, L + K, 2 * L + K, 2};
      c[2] = {0, L, L, L + K, 3}, c[3] = {L + J, 2 * L + J, L, L + K, 1};
      c[4] = {L, L + J, L, L + K, 0}, c[5] = {2 * L + J, 2 * L + 2 * J, L, L + K, 2};
      break;
    case 4:
      *W = 2 * J + 2 * K, *H = L + 2 * J;
      c[0] = {K, K + J, J, J + L, 0}, c[1] = {2 * K + J, 2 * K + 2 * J, J, J + L, 0};
      c[2] = {0, K, J, J + L, 0}, c[3] = {K + J, 2 * K + J, J, J + L, 0};
      c[4] = {K + J, 2 * K + J, J + L, 2 * J + L, 3}, c[5] = {K + J, 2 * K + J, 0, J, 1};
      break;
    default:
      *W = 2 * J + 2 * K, *H = L + 2 * K;
      c[0] = {K, K + J, K, K + L, 0}, c[1] = {2 * K + J, 2 * K + 2 * J, K, K + L, 0};
      c[2] = {0, K, K, K + L, 0}, c[3] = {K + J, 2 * K + J, K, K + L, 0};
      c[4] = {K, K + J, K + L, 2 * K + L, 0}, c[5] = {K, K + J, 0, K, 0};
      break;
  }
}

PatchRect Normalised(const Cells& c, int W, int H) {
  return {double(c.u0) / W, double(c.u1) / W, double(c.v0) / H, double(c.v1) / H, c.type};
}

// The net whose longer side is shortest, tried in a fixed order; a tie
// keeps the earlier one.
int ChooseBoxNet(int J, int K, int L) {
  int best = -1, bestSide = 0;
  for (int net : {0, 1, 3, 2, 5, 4}) {
    Cells c[6];
    int W, H;
    BoxNet(net, J, K, L, c, &W, &H);
    const int side = std::max(W, H);
    if (best < 0 || side < bestSide) best = net, bestSide = side;
  }
  return best;
}

// Origins, edges, segment choices and normals of the six box faces.
struct Side {
  Vector o, a, b, n;
};
const Side kBoxSides[6] = {
    {{-0.5, -0.5, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // front
    {{0.5, 0.5, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},    // back
    {{-0.5, 0.5, 0}, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},  // left
    {{0.5, -0.5, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},    // right
    {{-0.5, -0.5, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   // top
    {{-0.5, 0.5, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  // bottom
};

void MakeBox(Geo* g, int J, int K, int L) {
  Cells c[6];
  int W, H;
  BoxNet(ChooseBoxNet(J, K, L), J, K, L, c, &W, &H);
  const int across[6] = {J, J, K, K, J, J}, up[6] = {L, L, L, L, K, K};
  for (int s = 0; s < 6; ++s)
    AddQuadPatch(g, kBoxSides[s].o, kBoxSides[s].n, kBoxSides[s].a, kBoxSides[s].b, across[s], up[s],
                 Normalised(c[s], W, H));
}

void MakePyramid(Geo* g, int J, int K, int I) {
  const int W = J + 2 * I, H = K + 2 * I;
  const Cells front{I, I + J, I + K, H, 0}, back{I, I + J, 0, I, 2}, left{0, I, I, I + K, 1},
      right{I + J, W, I, I + K, 3}, bottom{I, I + J, I, I + K, 0};
  AddApexPatch(g, {-0.5, -0.5, 0}, {0, -1, 0.5}, {1, 0, 0}, J, I, Normalised(front, W, H));
  AddApexPatch(g, {0.5, 0.5, 0}, {0, 1, 0.5}, {-1, 0, 0}, J, I, Normalised(back, W, H));
  AddApexPatch(g, {-0.5, 0.5, 0}, {-1, 0, 0.5}, {0, -1, 0}, K, I, Normalised(left, W, H));
  AddApexPatch(g, {0.5, -0.5, 0}, {1, 0, 0.5}, {0, 1, 0}, K, I, Normalised(right, W, H));
  const Side& b = kBoxSides[5];
  AddQuadPatch(g, b.o, b.n, b.a, b.b, J, K, Normalised(bottom, W, H));
}

void MakePlane(Geo* g, int X, int Y) {
  for (int r = 0; r <= Y; ++r)
    for (int c = 0; c <= X; ++c) g->Add({double(c) / X - 0.5, double(r) / Y - 0.5, 0}, {0, 0, 1}, double(c) / X, double(r) / Y);
  for (int i = 0; i < Y; ++i)
    for (int j = 0; j < X; ++j) g->Quad(0, X + 1, i, j);
}

// Which end of a seamed ring is left out: a pole keeps one copy per segment.
enum class Drop { None, First, Last };

// A ring of N + 1 columns at height z and radius rho, the last column a
// seam copy of the first; `normal` gives each column's normal from its
// position and angle. Returns the number of its first kept vertex.
template <typename NormalFn>
int Ring(Geo* g, int N, double z, double rho, double v, Drop drop, NormalFn normal) {
  const int first = g->Count();
  for (int c = 0; c <= N; ++c) {
    if ((drop == Drop::First && c == 0) || (drop == Drop::Last && c == N)) continue;
    const double phi = c == N ? 0.0 : c * 2 * kPi / N;
    const Vector p{rho * std::cos(phi), rho * std::sin(phi), z};
    g->Add(p, normal(p, phi), double(c) / N, v);
  }
  return first;
}

// Faces joining the rings: a pole below, a band, a pole above.
void FanBelow(Geo* g, int pole, int ring, int N) {
  for (int k = 0; k < N; ++k) g->Tri(7, pole + k, ring + k + 1, ring + k);
}
void Band(Geo* g, int lower, int upper, int N) {
  for (int j = 0; j < N; ++j) {
    g->Tri(3, upper + j + 1, upper + j, lower + j);
    g->Tri(3, lower + j, lower + j + 1, upper + j + 1);
  }
}
void FanAbove(Geo* g, int ring, int pole, int N) {
  for (int k = 0; k < N; ++k) g->Tri(7, ring + k, ring + k + 1, pole + k);
}

// Sphere (full) and hemisphere: latitude rows from the bottom.
void MakeSphere(Geo* g, int N, int B, bool hemi) {
  const Vector centre{0, 0, hemi ? 0.0 : 0.5};
  auto normal = [&](const Vector& p, double) { return Unit(Plus(p, Times(-1, centre))); };
  std::vector<int> row(B + 1);
  for (int r = 0; r <= B; ++r) {
    const double th = r * (hemi ? kPi / 2 : kPi) / B;
    double z = hemi ? 0.5 * std::sin(th) : 0.5 - 0.5 * std::cos(th);
    double rho = hemi ? 0.5 * std::cos(th) : 0.5 * std::sin(th);
    if (r == B) z = hemi ? 0.5 : 1.0, rho = 0;
    const Drop drop = r == B ? Drop::First : (r == 0 && !hemi ? Drop::Last : Drop::None);
    row[r] = Ring(g, N, z, rho, double(r) / B, drop, normal);
  }
  const int firstBand = hemi ? 0 : 1;
  if (!hemi) FanBelow(g, row[0], row[1], N);
  for (int r = firstBand; r + 2 <= B; ++r) Band(g, row[r], row[r + 1], N);
  FanAbove(g, row[B - 1], row[B], N);
}

// Cylinder and cone: a bottom cap, side rows and, for the cylinder, a top cap.
void MakeTube(Geo* g, int N, int G, bool cone) {
  const double rows = cone ? G + 1 : G + 2;
  auto down = [](const Vector&, double) { return Vector{0, 0, -1}; };
  auto up = [](const Vector&, double) { return Vector{0, 0, 1}; };
  auto side = [&](const Vector&, double phi) {
    return cone ? Unit({std::cos(phi), std::sin(phi), 0.5}) : Vector{std::cos(phi), std::sin(phi), 0};
  };
  const int centre = Ring(g, N, 0, 0, 0, Drop::Last, down);
  const int rim = Ring(g, N, 0, 0.5, 1 / rows, Drop::None, down);
  std::vector<int> sides(G + 1);
  for (int k = 0; k <= G; ++k) {
    const bool apex = cone && k == G;
    sides[k] = Ring(g, N, double(k) / G, cone ? 0.5 * (1 - double(k) / G) : 0.5, (k + 1) / rows,
                    apex ? Drop::First : Drop::None, side);
  }
  FanBelow(g, centre, rim, N);
  const int bands = cone ? G - 1 : G;
  for (int k = 0; k < bands; ++k) Band(g, sides[k], sides[k + 1], N);
  if (cone) {
    FanAbove(g, sides[G - 1], sides[G], N);
    return;
  }
  const int top = Ring(g, N, 1, 0.5, (G + 1) / rows, Drop::None, up);
  const int lid = Ring(g, N, 1, 0, 1, Drop::First, up);
  FanAbove(g, top, lid, N);
}

void MakeDisk(Geo* g, int N, int R) {
  const Vector up{0, 0, 1};
  g->Add({0, 0, 0}, up, 0.5, 0.5);
  for (int k = 1; k <= R; ++k)
    for (int j = 0; j < N; ++j) {
      const double a = j * 2 * kPi / N, rho = k * 0.5 / R;
      const Vector p{rho * std::cos(a), rho * std::sin(a), 0};
      g->Add(p, up, p.x + 0.5, p.y + 0.5);
    }
  auto at = [N](int ring, int j) { return 1 + (ring - 1) * N + j % N; };
  for (int j = 0; j < N; ++j) g->Tri(7, 0, at(1, j), at(1, j + 1));
  for (int k = 1; k < R; ++k)
    for (int j = 0; j < N; ++j) {
      g->Tri(5, at(k + 1, j), at(k + 1, j + 1), at(k, j));
      g->Tri(5, at(k, j + 1), at(k, j), at(k + 1, j + 1));
    }
}

// Six vertices and eight faces per marker, sized so that every marker has
// the same size in the world whatever the mesh's scale.
void MakeMatrix(Geo* g, int nx, int ny, int nz, const Vector& s, double mult) {
  const double len = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
  const double d = mult * len / std::max({nx, ny, nz});
  auto over = [](double a, double b) { return b != 0 ? a / b : a; };
  const double dx = over(d, s.x), dy = over(d, s.y), dz = over(1.41 * d, s.z);
  const Vector offs[6] = {{0, 0, -dz}, {-dx, -dy, 0}, {dx, -dy, 0}, {-dx, dy, 0}, {dx, dy, 0}, {0, 0, dz}};
  static const int kFaces[8][3] = {{0, 2, 1}, {0, 4, 2}, {0, 3, 4}, {0, 1, 3}, {5, 1, 2}, {5, 2, 4}, {5, 4, 3}, {5, 3, 1}};
  const size_t markers = size_t(nx) * ny * nz;
  g->v.reserve(6 * markers);
  g->f.reserve(8 * markers);
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const Vector c{double(i) / (nx - 1) - 0.5, double(j) / (ny - 1) - 0.5, double(k) / (nz - 1)};
        const int first = g->Count();
        for (const Vector& o : offs) g->v.push_back(Plus(c, o));
        for (const auto& f : kFaces) g->Tri(7, first + f[0], first + f[1], first + f[2]);
      }
}

// A whole list placed as one node (one undo record).
template <typename T>
void PutList(Scene* db, int mesh, int field, int type, const std::vector<T>& values) {
  const T zero{};
  auto* l = new ListHdr(type, &zero, sizeof zero);
  const int n = static_cast<int>(values.size());
  l->ReserveElems(n);
  l->PadToCount(n);
  for (int i = 0; i < n; ++i) *reinterpret_cast<T*>(l->Elem(i)) = values[i];
  db->PutNode(l, A_MESH, mesh, field);
}

template <typename T>
void SetEach(Scene* db, int mesh, int field, int type, const std::vector<T>& values) {
  for (size_t i = 0; i < values.size(); ++i) db->Set(type, &values[i], sizeof(T), A_MESH, mesh, field, static_cast<int>(i));
}

struct Counts {
  int a, b, c;
};

bool Generated(int kind) {
  switch (kind) {
    case kPrimBox: case kPrimPyramid: case kPrimPlane: case kPrimSphere: case kPrimCylinder:
    case kPrimCone: case kPrimMatrix: case kPrimDisk: case kPrimHemisphere: return true;
    default: return false;
  }
}

Vector Defaults(int kind) {
  switch (kind) {
    case kPrimBox: case kPrimPyramid: return {8, 4, 6};
    case kPrimPlane: return {12, 12, 0};
    case kPrimMatrix: return {10, 10, 10};
    case kPrimHemisphere: return {24, 6, 0};
    default: return {24, 12, 0};
  }
}

// A stored count rounded half to even and brought into lo .. 1024; NaN
// and values far outside give the nearer end.
int Clamped(double x, int lo) {
  const double r = std::nearbyint(x);
  if (!(r >= lo)) return lo;
  return r > kMaxSegments ? kMaxSegments : static_cast<int>(r);
}

Counts CountsOf(int kind, const Vector& seg) {
  const bool twoRows = kind == kPrimSphere || kind == kPrimMatrix;
  return {Clamped(seg.x, kind == kPrimMatrix ? 2 : 1), Clamped(seg.y, twoRows ? 2 : 1),
          Clamped(seg.z, kind == kPrimMatrix ? 2 : 1)};
}

}  // namespace

int GenerateMeshPrimitive(QilI* scene, int mesh, int kind, int useDefaults) {
  if (!Generated(kind)) return 0;
  Vector seg = Defaults(kind);
  if (!useDefaults) scene->Get(DT_VECTOR, &seg, sizeof seg, A_MESH, mesh, MeshF::Divisions);
  const Counts n = CountsOf(kind, seg);
  if (kind == kPrimMatrix && 6LL * n.a * n.b * n.c > kMaxMatrixVertices) return 0;
  if (useDefaults) scene->Set(DT_VECTOR, &seg, sizeof seg, A_MESH, mesh, MeshF::Divisions);
  ClearMeshGeometry(scene, mesh);
  DropDerivedMaps(scene, mesh);
  scene->SetInt(kind, A_MESH, mesh, MeshF::PrimType);
  Geo g;
  switch (kind) {
    case kPrimBox: MakeBox(&g, n.a, n.b, n.c); break;
    case kPrimPyramid: MakePyramid(&g, n.a, n.b, n.c); break;
    case kPrimPlane: MakePlane(&g, n.a, n.b); break;
    case kPrimSphere: MakeSphere(&g, n.a, n.b, false); break;
    case kPrimHemisphere: MakeSphere(&g, n.a, n.b, true); break;
    case kPrimCylinder: MakeTube(&g, n.a, n.b, false); break;
    case kPrimCone: MakeTube(&g, n.a, n.b, true); break;
    case kPrimDisk: MakeDisk(&g, n.a, n.b); break;
    default: {
      Vector s{1, 1, 1};
      scene->Get(DT_VECTOR, &s, sizeof s, A_MESH, mesh, MeshF::Scale);
      MakeMatrix(&g, n.a, n.b, n.c, s, PrefDouble(kPrefMatrixMult));
      PutList(scene, mesh, MeshF::Vertices, DT_VECTOR, g.v);
      PutList(scene, mesh, MeshF::Faces, DT_FACE, g.f);
      UpdateMeshBoundingBox(scene, mesh);
      return 1;
    }
  }
  SetEach(scene, mesh, MeshF::Vertices, DT_VECTOR, g.v);
  SetEach(scene, mesh, MeshF::Normals, DT_VECTOR, g.n);
  SetEach(scene, mesh, MeshF::TexCoords, DT_POINT, g.t);
  SetEach(scene, mesh, MeshF::Faces, DT_FACE, g.f);
  UpdateMeshBoundingBox(scene, mesh);
  UpdateMeshTexCoordBounds(scene, mesh);
  return 1;
}
