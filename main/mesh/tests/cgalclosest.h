// A UV sphere of 10,000 triangles and CGAL's AABB tree over the same
// triangles: the peer of the closest-point query in its oracle test and
// benchmark.
#pragma once

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>

#include <cmath>
#include <vector>

#include "scene/types/datatypes.h"

namespace cgalclosest {

using K = CGAL::Simple_cartesian<double>;
using Triangles = std::vector<K::Triangle_3>;
using Primitive = CGAL::AABB_triangle_primitive<K, Triangles::const_iterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>>;

// Radius 2 round (0.3, -0.2, 0.1): 50 rings of 100 vertices between the
// poles, a fan of 100 triangles at each pole and 49 bands of 200 between
// the rings: 10,000 faces.
struct Sphere {
  std::vector<Vector> vertices;
  std::vector<Face> faces;
  Sphere() {
    constexpr int kRings = 51, kSegs = 100;
    constexpr double kPi = 3.14159265358979323846;
    vertices.push_back({0.3, -0.2, 0.1 + 2});
    for (int r = 1; r < kRings; ++r)
      for (int s = 0; s < kSegs; ++s) {
        const double th = kPi * r / kRings, ph = 2 * kPi * s / kSegs;
        vertices.push_back({0.3 + 2 * std::sin(th) * std::cos(ph), -0.2 + 2 * std::sin(th) * std::sin(ph),
                            0.1 + 2 * std::cos(th)});
      }
    vertices.push_back({0.3, -0.2, 0.1 - 2});
    const int south = static_cast<int>(vertices.size()) - 1;
    auto at = [](int r, int s) { return 1 + (r - 1) * kSegs + s % kSegs; };
    for (int s = 0; s < kSegs; ++s) faces.push_back({7, {0, at(1, s), at(1, s + 1)}});
    for (int r = 1; r + 1 < kRings; ++r)
      for (int s = 0; s < kSegs; ++s) {
        faces.push_back({5, {at(r, s), at(r + 1, s), at(r + 1, s + 1)}});
        faces.push_back({3, {at(r, s), at(r + 1, s + 1), at(r, s + 1)}});
      }
    for (int s = 0; s < kSegs; ++s) faces.push_back({7, {south, at(kRings - 1, s + 1), at(kRings - 1, s)}});
  }
  Triangles Cgal() const {
    Triangles t;
    auto p = [&](int v) { return K::Point_3(vertices[v].x, vertices[v].y, vertices[v].z); };
    for (const Face& f : faces) t.emplace_back(p(f.v[0]), p(f.v[1]), p(f.v[2]));
    return t;
  }
};

}  // namespace cgalclosest
