// Triangulation of 1k, 10k and 50k random points in a square by the view
// triangulation, beside CGAL's Delaunay_triangulation_2 (exact predicates,
// inexact constructions) on the same points. Before timing, each size is
// checked: "extra" counts our faces CGAL does not have, "missing" CGAL's
// faces we do not have ("missing_on_hull" those with an edge on the
// convex hull, which a finite enclosing triangle can cut off),
// "not_delaunay" the interior edges whose opposite corner lies inside the
// face's circle by CGAL's exact predicate. Our runs report "x_cgal", their
// mean time over CGAL's best, and "x_cgal_best", our best over CGAL's.
#include <benchmark/benchmark.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "mesh/triangulate.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<int, K>;
using Tds = CGAL::Triangulation_data_structure_2<Vb>;
using Delaunay = CGAL::Delaunay_triangulation_2<K, Tds>;
using Tri = std::array<int, 3>;

std::vector<Point> Cloud(int n) {
  std::mt19937 rng(12345 + n);
  std::uniform_real_distribution<double> u(0, 1000);
  std::vector<Point> p(n);
  for (Point& q : p) q = Point{u(rng), u(rng)};
  return p;
}

std::vector<std::pair<K::Point_2, int>> CgalInput(const std::vector<Point>& p) {
  std::vector<std::pair<K::Point_2, int>> in;
  for (size_t i = 0; i < p.size(); ++i) in.emplace_back(K::Point_2(p[i].x, p[i].y), static_cast<int>(i));
  return in;
}

std::vector<Tri> Ours(const std::vector<Point>& p) {
  std::vector<int> all(p.size());
  for (size_t i = 0; i < p.size(); ++i) all[i] = static_cast<int>(i);
  return TriangulatePoints(p, all);
}

// The same face whatever corner it starts at.
Tri Canonical(Tri t) {
  std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
  return t;
}

struct Check {
  int extra = 0, missing = 0, missingOnHull = 0, notDelaunay = 0;
};

Check Compare(const std::vector<Point>& p) {
  std::set<Tri> ours;
  for (const Tri& t : Ours(p)) ours.insert(Canonical(t));
  Delaunay dt;
  const auto in = CgalInput(p);
  dt.insert(in.begin(), in.end());
  std::set<Tri> theirs, onHull;
  for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f) {
    const Tri t = Canonical({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
    theirs.insert(t);
    for (int i = 0; i < 3; ++i)
      if (dt.is_infinite(f->neighbor(i))) onHull.insert(t);
  }
  Check c;
  for (const Tri& t : ours) c.extra += !theirs.count(t);
  for (const Tri& t : theirs) {
    c.missing += !ours.count(t);
    c.missingOnHull += !ours.count(t) && onHull.count(t);
  }
  // Local empty circles over every interior edge: enough for the whole.
  std::map<std::pair<int, int>, int> opposite;  // directed edge -> the corner after it
  for (const Tri& t : ours)
    for (int k = 0; k < 3; ++k) opposite[{t[k], t[(k + 1) % 3]}] = t[(k + 2) % 3];
  const auto side = K().side_of_oriented_circle_2_object();
  for (const Tri& t : ours)
    for (int k = 0; k < 3; ++k) {
      const auto it = opposite.find({t[(k + 1) % 3], t[k]});
      if (it == opposite.end()) continue;
      const auto at = [&](int i) { return K::Point_2(p[i].x, p[i].y); };
      c.notDelaunay += side(at(t[0]), at(t[1]), at(t[2]), at(it->second)) == CGAL::ON_POSITIVE_SIDE;
    }
  return c;
}

double CgalSeconds(const std::vector<Point>& p) {
  const auto in = CgalInput(p);
  double best = 1e30;
  for (int r = 0; r < 5; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    Delaunay dt;
    dt.insert(in.begin(), in.end());
    benchmark::DoNotOptimize(dt.number_of_faces());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void BM_Triangulate(benchmark::State& state) {
  const std::vector<Point> p = Cloud(static_cast<int>(state.range(0)));
  const Check c = Compare(p);
  const double cgal = CgalSeconds(p);
  double spent = 0, best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Ours(p).size());
    const double run = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    spent += run;
    best = std::min(best, run);
  }
  state.counters["extra"] = c.extra;
  state.counters["missing"] = c.missing;
  state.counters["missing_on_hull"] = c.missingOnHull;
  state.counters["not_delaunay"] = c.notDelaunay;
  state.counters["x_cgal"] = spent / static_cast<double>(state.iterations()) / cgal;
  // Best against best: on a busy machine the mean carries the others' load.
  state.counters["x_cgal_best"] = best / cgal;
}
BENCHMARK(BM_Triangulate)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_CgalDelaunay(benchmark::State& state) {
  const auto in = CgalInput(Cloud(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    Delaunay dt;
    dt.insert(in.begin(), in.end());
    benchmark::DoNotOptimize(dt.number_of_faces());
  }
}
BENCHMARK(BM_CgalDelaunay)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
