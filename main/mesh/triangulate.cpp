#include "mesh/triangulate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "mesh/data/meshrow.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

constexpr int kLive = -2;  // a triangle's state; any other value links the free list

struct Tri {
  int a, b, c;
  int state;
};

// Kept apart from the corners so that the scan for the circles holding a
// point runs over a dense array; a freed record gets a negative radius.
struct Circle {
  double cx, cy, r2;
};

struct Edge {
  int low, high;
  bool reversed;  // the triangle ran from high to low
  // Both ends in one word, for comparing.
  uint64_t Key() const { return static_cast<uint64_t>(static_cast<uint32_t>(low)) << 32 | static_cast<uint32_t>(high); }
};

// Appends with the arrays' growth: small steps while short, then by 3/8.
template <typename T>
void Push(std::vector<T>* v, const T& x, size_t step, size_t limit) {
  if (v->size() == v->capacity()) {
    const size_t n = v->size();
    v->reserve(n + (n * 3 < limit ? step : n * 3 / 8));
  }
  v->push_back(x);
}

// The circumcircle; a triangle with collinear corners (divisor 0) gets a
// negative radius so that it holds no point.
Circle CircleOf(const Point& A, const Point& B, const Point& C) {
  const double sB = B.x * B.x + B.y * B.y - (A.x * A.x + A.y * A.y);
  const double sC = C.x * C.x + C.y * C.y - (A.x * A.x + A.y * A.y);
  const double d = 2 * ((B.x - A.x) * (C.y - A.y) - (C.x - A.x) * (B.y - A.y));
  if (d == 0) return Circle{0, 0, -1};
  const double cx = (sB * (C.y - A.y) - sC * (B.y - A.y)) / d;
  const double cy = (sC * (B.x - A.x) - sB * (C.x - A.x)) / d;
  return Circle{cx, cy, (A.x - cx) * (A.x - cx) + (A.y - cy) * (A.y - cy)};
}

bool Holds(const Circle& c, const Point& P) {
  const double dx = P.x - c.cx, dy = P.y - c.cy;
  return c.r2 >= dx * dx + dy * dy;
}

// The enclosing triangle's corners sit at c + R d for the bounds' centre c
// and their offsets d; with any finite R a thin triangle on the rim of the
// points has a circle wide enough to hold a corner, is not Delaunay among
// all the points and is lost with the enclosing triangles at the end. So
// the tests that involve a corner are decided for R growing without bound:
// each coordinate is a line in R, each test a polynomial in R, and its sign
// that of the highest coefficient that is not zero.
struct Lin {
  double f, r;  // f + r R
};

struct Poly {
  double k[5] = {};  // the coefficient of R^i

  Poly() = default;
  Poly(const Lin& a) {
    k[0] = a.f;
    k[1] = a.r;
  }
  int Sign() const {
    for (int i = 4; i >= 0; --i)
      if (k[i] != 0) return k[i] > 0 ? 1 : -1;
    return 0;
  }
};

Poly operator+(const Poly& a, const Poly& b) {
  Poly out;
  for (int i = 0; i < 5; ++i) out.k[i] = a.k[i] + b.k[i];
  return out;
}

Poly operator-(const Poly& a, const Poly& b) {
  Poly out;
  for (int i = 0; i < 5; ++i) out.k[i] = a.k[i] - b.k[i];
  return out;
}

// Degrees here stay within four: no product of more than two lifted rows.
Poly operator*(const Poly& a, const Poly& b) {
  Poly out;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; i + j < 5; ++j) out.k[i + j] += a.k[i] * b.k[j];
  return out;
}

struct LinPoint {
  Lin x, y;
};

int CompareToReal(const Lin& a, double v) {
  if (a.r != 0) return a.r > 0 ? 1 : -1;
  return a.f < v ? -1 : a.f > v ? 1 : 0;
}

int SymbolicCrossing(const LinPoint& U, const LinPoint& W, const Point& P) {
  // (W - U) x (P - U), each factor a line in R, so the product of degree 2.
  const Lin dx{W.x.f - U.x.f, W.x.r - U.x.r}, dy{W.y.f - U.y.f, W.y.r - U.y.r};
  const Lin px{P.x - U.x.f, -U.x.r}, py{P.y - U.y.f, -U.y.r};
  Poly cross;
  cross.k[2] = dx.r * py.r - px.r * dy.r;
  cross.k[1] = dx.f * py.r + dx.r * py.f - (px.f * dy.r + px.r * dy.f);
  cross.k[0] = dx.f * py.f - px.f * dy.f;
  const int s = cross.Sign();
  const int uy = CompareToReal(U.y, P.y), wy = CompareToReal(W.y, P.y);
  if (uy <= 0 && wy > 0 && s > 0) return 1;
  if (wy <= 0 && uy > 0 && s < 0) return -1;
  return 0;
}

// Whether P lies in or on the circle through the counter-clockwise A, B, C.
bool SymbolicHolds(const LinPoint& A, const LinPoint& B, const LinPoint& C, const Point& P) {
  const Poly px(Lin{P.x, 0}), py(Lin{P.y, 0});
  const Poly ax = Poly(A.x) - px, ay = Poly(A.y) - py, bx = Poly(B.x) - px, by = Poly(B.y) - py;
  const Poly cx = Poly(C.x) - px, cy = Poly(C.y) - py;
  const Poly det = (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
                   (cx * cx + cy * cy) * (ax * by - bx * ay);
  return det.Sign() >= 0;
}

// One directed edge's share of the winding number around P.
int Crossing(const Point& U, const Point& W, const Point& P) {
  const double cross = (W.x - U.x) * (P.y - U.y) - (P.x - U.x) * (W.y - U.y);
  if (U.y <= P.y && P.y < W.y && cross > 0) return 1;
  if (W.y <= P.y && P.y < U.y && cross < 0) return -1;
  return 0;
}

bool Contains(const Tri& t, const std::vector<Point>& p, const Point& P) {
  return Crossing(p[t.a], p[t.b], P) + Crossing(p[t.b], p[t.c], P) + Crossing(p[t.c], p[t.a], P) != 0;
}

// How often each edge occurs in the cavity's edge list, so that the flood
// and the rim ask in constant time instead of walking the list: open
// addressing over the edges' keys (never 0, as low < high), cleared slot by
// slot after each point.
class EdgeCounts {
public:
  EdgeCounts() : keys_(256, 0), counts_(256, 0) {}
  void Add(uint64_t key) {
    if (used_.size() * 2 >= keys_.size()) Grow();
    const size_t at = Slot(key);
    if (keys_[at] == 0) {
      keys_[at] = key;
      used_.push_back(at);
    }
    ++counts_[at];
  }
  int Count(uint64_t key) const { return counts_[Slot(key)]; }
  void Clear() {
    for (const size_t at : used_) keys_[at] = 0, counts_[at] = 0;
    used_.clear();
  }

private:
  // The key's slot, or the empty one where it would go.
  size_t Slot(uint64_t key) const {
    const size_t mask = keys_.size() - 1;
    // The product's top bits mix both ends of the edge.
    size_t at = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    while (keys_[at] != 0 && keys_[at] != key) at = (at + 1) & mask;
    return at;
  }
  void Grow() {
    std::vector<std::pair<uint64_t, int>> held;
    for (const size_t at : used_) held.emplace_back(keys_[at], counts_[at]);
    keys_.assign(keys_.size() * 2, 0);
    --shift_;
    counts_.assign(keys_.size(), 0);
    used_.clear();
    for (const auto& [key, count] : held) {
      const size_t at = Slot(key);
      keys_[at] = key, counts_[at] = count;
      used_.push_back(at);
    }
  }

  std::vector<uint64_t> keys_;
  std::vector<int> counts_;
  std::vector<size_t> used_;
  int shift_ = 56;  // 64 less the bits of the table's size
};

constexpr size_t kSmallCavity = 64;
constexpr char kNearList = 1, kFarList = 2;  // holders a flood tracks in one word

Edge MakeEdge(int u, int w) { return u < w ? Edge{u, w, false} : Edge{w, u, true}; }

class Triangulation {
public:
  // The last three points are the enclosing triangle's corners, around `centre`.
  Triangulation(std::vector<Point> points, size_t kept, Point centre)
      : p_(std::move(points)), n_(static_cast<int>(p_.size()) - 3), centre_(centre) {
    tris_.reserve(2 * kept + 10);
    circles_.reserve(2 * kept + 10);
    edges_.reserve(100);
  }
  void Start(int n) { Make(n, n + 1, n + 2); }
  void Insert(int v);
  void FloodSmall(int v, size_t first);
  void FloodListed(int v, size_t first);
  void DropEnclosing(int n);
  std::vector<std::array<int, 3>> Faces() const;

private:
  void Make(int a, int b, int c);
  // A record with a corner of the enclosing triangle has its circle marked
  // infinite, and its tests are the ones for an unbounded enclosing triangle.
  bool Unbounded(int i) const { return circles_[i].r2 == HUGE_VAL; }
  LinPoint At(int v) const {
    if (v < n_) return LinPoint{{p_[v].x, 0}, {p_[v].y, 0}};
    return LinPoint{{centre_.x, p_[v].x - centre_.x}, {centre_.y, p_[v].y - centre_.y}};
  }
  bool HoldsPoint(int i, const Point& P) const {
    if (!Unbounded(i)) return Holds(circles_[i], P);
    // The highest coefficient alone almost always decides: with one far
    // corner that of R^2, with two that of R^3; the corners were turned
    // when the record was made so that the far ones come last.
    const std::array<int, 3>& t = turned_[i];
    if (t[0] < n_) {
      const Point& A = p_[t[0]];
      const double rax = A.x - P.x, ray = A.y - P.y;
      double lead;
      if (t[1] < n_) {
        lead = rax * (p_[t[1]].y - P.y) - (p_[t[1]].x - P.x) * ray;
      } else {
        const double bx = p_[t[1]].x - centre_.x, by = p_[t[1]].y - centre_.y;
        const double cx = p_[t[2]].x - centre_.x, cy = p_[t[2]].y - centre_.y;
        lead = (cx * cx + cy * cy) * (rax * by - bx * ray) - (bx * bx + by * by) * (rax * cy - cx * ray);
      }
      if (lead != 0) return lead > 0;
    }
    return SymbolicHolds(At(t[0]), At(t[1]), At(t[2]), P);
  }
  // Turned so that the far corners come last (the circle test does not
  // change when the corners turn round).
  std::array<int, 3> Turned(int a, int b, int c) const {
    for (int turn = 0; turn < 2 && ((a >= n_ && b < n_) || (b >= n_ && c < n_)); ++turn) {
      const int first = a;
      a = b, b = c, c = first;
    }
    return {a, b, c};
  }
  bool ContainsPoint(int i, const Point& P) const {
    const Tri& t = tris_[i];
    if (!Unbounded(i)) return Contains(t, p_, P);
    const LinPoint A = At(t.a), B = At(t.b), C = At(t.c);
    return SymbolicCrossing(A, B, P) + SymbolicCrossing(B, C, P) + SymbolicCrossing(C, A, P) != 0;
  }
  bool Live(int i) const { return tris_[i].state == kLive; }
  void Free(int i) {
    tris_[i].state = free_;
    circles_[i].r2 = -1;
    free_ = i;
  }
  void JoinCavity(int i) {
    Free(i);
    const Tri& t = tris_[i];
    for (const Edge& e : {MakeEdge(t.a, t.b), MakeEdge(t.b, t.c), MakeEdge(t.c, t.a)}) {
      Push(&edges_, e, 100, 808);
      counts_.Add(e.Key());
    }
  }
  bool SharesCavityEdge(const Tri& t) const {
    return counts_.Count(MakeEdge(t.a, t.b).Key()) > 0 || counts_.Count(MakeEdge(t.b, t.c).Key()) > 0 ||
           counts_.Count(MakeEdge(t.c, t.a).Key()) > 0;
  }

  std::vector<Point> p_;
  int n_;
  Point centre_;
  std::vector<Tri> tris_;
  std::vector<Circle> circles_;  // one per record of tris_
  std::vector<std::array<int, 3>> turned_;  // one per record: its corners, far ones last
  // Points come in ascending x, so a circle that ends left of one point
  // holds none of the later ones: the live records whose circle may still
  // hold a point, whether each is listed, and how far right each circle
  // reaches.
  std::vector<int> active_;
  std::vector<int> far_;     // the records with a far corner
  std::vector<char> listed_;  // the list each record is in, or 0
  std::vector<uint64_t> cornerOf_;  // per point: the holders it is a corner of (a flood's scratch)
  std::vector<double> reach_;
  void Activate(int i);
  std::vector<Edge> edges_;
  EdgeCounts counts_;  // of edges_
  std::vector<int> holders_;     // the live records whose circle holds the point, in array order
  int free_ = -1;
};

void Triangulation::Make(int a, int b, int c) {
  const Tri t{a, b, c, kLive};
  const bool far = a >= n_ || b >= n_ || c >= n_;
  const Circle k = far ? Circle{0, 0, HUGE_VAL} : CircleOf(p_[a], p_[b], p_[c]);
  const std::array<int, 3> turned = far ? Turned(a, b, c) : std::array<int, 3>{a, b, c};
  if (free_ >= 0) {
    const int i = free_;
    free_ = tris_[i].state;
    tris_[i] = t;
    circles_[i] = k;
    turned_[i] = turned;
    Activate(i);
  } else {
    Push(&tris_, t, 1000, 8008);
    circles_.reserve(tris_.capacity());
    circles_.push_back(k);
    turned_.reserve(tris_.capacity());
    turned_.push_back(turned);
    Activate(static_cast<int>(tris_.size()) - 1);
  }
}

// The margin covers the rounding of Holds: a circle within it of a point
// stays active. Records with a far corner never leave and take the
// symbolic test, so they have a list of their own; a record made again
// with the other kind moves, and the old list drops it on its next walk.
void Triangulation::Activate(int i) {
  if (reach_.size() < circles_.size()) reach_.resize(circles_.size()), listed_.resize(circles_.size());
  const Circle& k = circles_[i];
  reach_[i] = k.r2 < 0 ? -HUGE_VAL : k.cx + std::sqrt(k.r2) * (1 + 1e-9) + 1e-9 * std::fabs(k.cx);
  const char list = Unbounded(i) ? kFarList : kNearList;
  // A record freed by this point's cavity and made again is still listed.
  if (listed_[i] == list) return;
  listed_[i] = list;
  (list == kFarList ? far_ : active_).push_back(i);
}

// Only records whose circle holds P can join the cavity, so one walk over
// the active records collects them and the search and the flood passes
// walk those alone, in the same array order.
void Triangulation::Insert(int v) {
  const Point P = p_[v];
  // Without branches on the outcome: most circles are kept and few hold P,
  // in no order a predictor could learn.
  holders_.resize(active_.size() + far_.size());
  size_t kept = 0, held = 0;
  for (const int i : active_) {
    const Circle& k = circles_[i];
    const bool mine = listed_[i] == kNearList;
    const bool keep = mine && k.r2 >= 0 && reach_[i] >= P.x;  // not freed, moved or left behind
    listed_[i] = keep ? kNearList : mine ? 0 : listed_[i];
    active_[kept] = i;
    kept += keep;
    const double dx = P.x - k.cx, dy = P.y - k.cy;
    holders_[held] = i;
    held += keep && k.r2 >= dx * dx + dy * dy;
  }
  active_.resize(kept);
  kept = 0;
  for (const int i : far_) {
    if (listed_[i] != kFarList || circles_[i].r2 < 0) {
      if (listed_[i] == kFarList) listed_[i] = 0;
      continue;
    }
    far_[kept++] = i;
    if (HoldsPoint(i, P)) holders_[held++] = i;
  }
  far_.resize(kept);
  holders_.resize(held);
  // The search and the flood go in array order.
  std::sort(holders_.begin(), holders_.end());
  size_t first = 0;
  while (first < holders_.size() && !ContainsPoint(holders_[first], P)) ++first;
  if (first == holders_.size()) return;
  if (holders_.size() <= kSmallCavity)
    FloodSmall(v, first);
  else
    FloodListed(v, first);
}

// The flood's passes and the rim for up to 64 holders, with the holders'
// shared edges as bit masks: the same joins in the same order as the edge
// list, with no table to fill and clear. Two triangles share an edge when
// they share both its ends, so each corner's mask of the holders that have
// it answers both questions: an edge's holders are its ends' masks ANDed.
void Triangulation::FloodSmall(int v, size_t first) {
  const size_t h = holders_.size();
  if (cornerOf_.size() < p_.size()) cornerOf_.resize(p_.size(), 0);
  for (size_t x = 0; x < h; ++x) {
    const Tri& t = tris_[holders_[x]];
    cornerOf_[t.a] |= 1ull << x, cornerOf_[t.b] |= 1ull << x, cornerOf_[t.c] |= 1ull << x;
  }
  const auto sharing = [&](int u, int w) { return cornerOf_[u] & cornerOf_[w]; };
  uint64_t shares[kSmallCavity];
  for (size_t x = 0; x < h; ++x) {
    const Tri& t = tris_[holders_[x]];
    shares[x] = (sharing(t.a, t.b) | sharing(t.b, t.c) | sharing(t.c, t.a)) & ~(1ull << x);
  }
  uint64_t joined = 1ull << first;
  size_t order[kSmallCavity];
  size_t k = 0;
  order[k++] = first;
  for (bool added = true; added;) {
    added = false;
    for (size_t x = 0; x < h; ++x) {
      if ((joined >> x & 1) || !(shares[x] & joined)) continue;
      joined |= 1ull << x;
      order[k++] = x;
      added = true;
    }
  }
  // The cavity's rim: the edges no other of its triangles has, taken before
  // any record is reused.
  std::array<int, 2> rim[3 * kSmallCavity];
  size_t r = 0;
  for (size_t j = 0; j < k; ++j) {
    const Tri& t = tris_[holders_[order[j]]];
    const uint64_t others = joined & ~(1ull << order[j]);
    if (!(sharing(t.a, t.b) & others)) rim[r++] = {t.a, t.b};
    if (!(sharing(t.b, t.c) & others)) rim[r++] = {t.b, t.c};
    if (!(sharing(t.c, t.a) & others)) rim[r++] = {t.c, t.a};
  }
  for (size_t x = 0; x < h; ++x) {
    const Tri& t = tris_[holders_[x]];
    cornerOf_[t.a] = cornerOf_[t.b] = cornerOf_[t.c] = 0;
  }
  for (size_t j = 0; j < k; ++j) Free(holders_[order[j]]);
  for (size_t e = 0; e < r; ++e) Make(v, rim[e][0], rim[e][1]);
}

// Any number of holders (many points on one circle): the edge list with
// its counts.
void Triangulation::FloodListed(int v, size_t first) {
  JoinCavity(holders_[first]);
  for (bool added = true; added;) {
    added = false;
    for (int i : holders_) {
      if (!Live(i) || !SharesCavityEdge(tris_[i])) continue;
      JoinCavity(i);
      added = true;
    }
  }
  // The cavity's rim: the edges only one of its triangles has.
  for (const Edge& e : edges_) {
    if (counts_.Count(e.Key()) != 1) continue;
    if (e.reversed) Make(v, e.high, e.low);
    else Make(v, e.low, e.high);
  }
  edges_.clear();
  counts_.Clear();
}

void Triangulation::DropEnclosing(int n) {
  for (size_t i = 0; i < tris_.size(); ++i) {
    const Tri& t = tris_[i];
    if (Live(static_cast<int>(i)) && (t.a >= n || t.b >= n || t.c >= n)) Free(static_cast<int>(i));
  }
}

std::vector<std::array<int, 3>> Triangulation::Faces() const {
  std::vector<std::array<int, 3>> out;
  for (const Tri& t : tris_)
    if (t.state == kLive) out.push_back({t.a, t.b, t.c});
  return out;
}

}  // namespace

std::vector<std::array<int, 3>> TriangulatePoints(const std::vector<Point>& points, std::vector<int> candidates) {
  const int n = static_cast<int>(points.size());
  // A NaN or infinite point (a damaged file) has no place in the plane; kept,
  // it would spoil the bounds for every other point and the sort's order.
  candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                  [&](int c) { return !std::isfinite(points[c].x) || !std::isfinite(points[c].y); }),
                   candidates.end());
  double minX = 1e10, minY = 1e10, maxX = -1e10, maxY = -1e10;
  for (int c : candidates) {
    minX = std::min(minX, points[c].x);
    maxX = std::max(maxX, points[c].x);
    minY = std::min(minY, points[c].y);
    maxY = std::max(maxY, points[c].y);
  }
  std::sort(candidates.begin(), candidates.end(), [&](int i, int j) {
    const Point &a = points[i], &b = points[j];
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return i < j;
  });
  const double D = std::max(maxX - minX, maxY - minY);
  std::vector<int> kept;
  for (size_t k = 0; k < candidates.size(); ++k) {
    if (k > 0) {
      const Point &a = points[candidates[k - 1]], &b = points[candidates[k]];
      if (!(std::hypot(b.x - a.x, b.y - a.y) > D * 1e-5)) continue;
    }
    kept.push_back(candidates[k]);
  }
  if (kept.empty()) return {};

  std::vector<Point> p = points;
  const double cx = (minX + maxX) * 0.5, cy = (minY + maxY) * 0.5;
  p.push_back(Point{cx, cy + 5 * D});
  p.push_back(Point{cx - 5 * D, cy - 2.5 * D});
  p.push_back(Point{cx + 5 * D, cy - 2.5 * D});
  Triangulation tri(std::move(p), kept.size(), Point{cx, cy});
  tri.Start(n);
  for (int v : kept) tri.Insert(v);
  tri.DropEnclosing(n);
  return tri.Faces();
}

namespace {

Vector Apply(const Transform& x, const Vector& p) {
  return Vector{p.x * x.m[0] + p.y * x.m[3] + p.z * x.m[6] + x.m[9], p.x * x.m[1] + p.y * x.m[4] + p.z * x.m[7] + x.m[10],
                p.x * x.m[2] + p.y * x.m[5] + p.z * x.m[8] + x.m[11]};
}

int IntAt(QilI* scene, int mesh, int field, int i) {
  return i < scene->GetSafeCount(A_MESH, mesh, field) ? scene->GetInt(A_MESH, mesh, field, i) : 0;
}

void DeleteFirst(QilI* scene, int mesh, int field, int n) {
  n = std::min(n, scene->GetSafeCount(A_MESH, mesh, field));
  if (n > 0) scene->Delete(n, A_MESH, mesh, field, 0);
}

}  // namespace

void TriangulateMesh(QilI* scene, int mesh, int frame, const Transform& view) {
  const int n = scene->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  const int selected = scene->GetSafeCount(A_MESH, mesh, MeshF::SelVertices);
  std::vector<int> candidates;
  if (selected == 0) {
    for (int v = 0; v < n; ++v) candidates.push_back(v);
  } else {
    // A selection entry that names no vertex, or a vertex whose flag says
    // it is not selected, is left out rather than trusted.
    for (int i = 0; i < selected; ++i) {
      const int v = scene->GetInt(A_MESH, mesh, MeshF::SelVertices, i);
      if (v >= 0 && v < n && IntAt(scene, mesh, MeshF::VertexFlags, v) != 0) candidates.push_back(v);
    }
  }

  Transform toView, world;
  XformInvert(&toView, &view);
  GetMeshWorldTransform(scene, mesh, frame, &world);
  XformMul(&world, &world, &toView);
  Vector scale{1, 1, 1};
  scene->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, mesh, MeshF::Scale);
  std::vector<Point> points(n, Point{0, 0});
  for (int v : candidates) {
    Vector q;
    scene->Get(DT_VECTOR, &q, sizeof q, A_MESH, mesh, MeshF::Vertices, v);
    q = Apply(world, Vector{q.x * scale.x, q.y * scale.y, q.z * scale.z});
    points[v] = Point{q.x, q.y};
  }
  const std::vector<std::array<int, 3>> faces = TriangulatePoints(points, std::move(candidates));

  if (selected == 0) {
    const int old = scene->GetSafeCount(A_MESH, mesh, MeshF::Faces);
    DeleteFirst(scene, mesh, MeshF::Faces, old);
    DeleteFirst(scene, mesh, MeshF::SelFaces, scene->GetSafeCount(A_MESH, mesh, MeshF::SelFaces));
    DeleteFirst(scene, mesh, MeshF::FaceFlags, old);
  }
  int at = scene->GetSafeCount(A_MESH, mesh, MeshF::Faces);
  for (const auto& t : faces) {
    const Face f{7, {t[0], t[1], t[2]}};
    scene->Set(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, at++);
  }
}
