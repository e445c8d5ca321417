// The relax step: ring weights, the weight limit, locked boundaries,
// normals around moved classes only, and the same result on the pool.
#include "geoh/jeorelax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Classes and edges from faces, one class per vertex (or by `classOf`).
NodeAdjacency AdjacencyOf(int vertices, const std::vector<int32_t>& faces, std::vector<int32_t> classOf = {}) {
  // Edges join classes, not vertices, so copies of a vertex along a seam share one neighbour list.
  // Class numbers must run from 0 without gaps and there must be at least one vertex, since the
  // count is the largest class plus one.
  NodeAdjacency a;
  if (classOf.empty())
    for (int v = 0; v < vertices; ++v) classOf.push_back(v);
  a.vertexNode = classOf;
  a.nodeCount = *std::max_element(classOf.begin(), classOf.end()) + 1;
  a.nodeVertex.assign(a.nodeCount, -1);
  // When several vertices share a class the last one becomes its representative: classOf {0, 1, 2,
  // 0, 3} gives nodeVertex[0] = 3.
  for (int v = 0; v < vertices; ++v) a.nodeVertex[classOf[v]] = v;
  std::map<std::pair<int, int>, std::pair<int, int>> edges;
  for (size_t f = 0; f < faces.size() / 3; ++f)
    for (int k = 0; k < 3; ++k) {
      int p = classOf[faces[3 * f + k]], q = classOf[faces[3 * f + (k + 1) % 3]];
      // A sliver face such as {0, 1, 1} has an edge from a class to itself, which is dropped. Its
      // other two edges are both 0-1, so that edge gets the same face on both sides and does not
      // look like a boundary.
      if (p == q) continue;
      auto key = std::minmax(p, q);
      auto it = edges.find(key);
      if (it == edges.end())
        edges[key] = {int(f), -1};
      else
        it->second.second = int(f);
    }
  for (auto& [k, fs] : edges) {
    a.edges.push_back({k.first, k.second, fs.first, fs.second});
    a.edges.push_back({k.second, k.first, fs.first, fs.second});
  }
  // Grouping by owner lets firstEdge describe each class's edges as one contiguous range.
  std::stable_sort(a.edges.begin(), a.edges.end(), [](const NodeEdge& x, const NodeEdge& y) { return x.node < y.node; });
  a.firstEdge.assign(a.nodeCount + 1, int32_t(a.edges.size()));
  // Walking backwards leaves the lowest edge index of each class in place. Classes without edges
  // still hold the total count, and the next loop pulls them down to the start of the following
  // class, which makes their range empty. With two edges each for classes 0 to 2 and none for 3,
  // the result is {0, 2, 4, 6, 6}.
  for (int i = int(a.edges.size()) - 1; i >= 0; --i) a.firstEdge[a.edges[i].node] = i;
  for (int n = a.nodeCount - 1; n >= 0; --n) a.firstEdge[n] = std::min(a.firstEdge[n], a.firstEdge[n + 1]);
  return a;
}

// An n × n grid of vertices on z = 0 with spacing 1, two triangles a cell.
struct Grid {
  // Vertex v is y * n + x. For n = 3 that makes 9 vertices and 8 triangles, with vertex 4 in the
  // centre, joined to 0, 1, 3, 5, 7 and 8 through the edges and diagonals.
  explicit Grid(int n) : n(n) {
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) positions.insert(positions.end(), {double(x), double(y), 0.0});
    for (int y = 0; y + 1 < n; ++y)
      for (int x = 0; x + 1 < n; ++x) {
        const int v = y * n + x;
        faces.insert(faces.end(), {v, v + 1, v + n + 1, v, v + n + 1, v + n});
      }
    adjacency = AdjacencyOf(n * n, faces);
  }
  int n;
  std::vector<double> positions;
  std::vector<int32_t> faces;
  NodeAdjacency adjacency;
};

TEST(RelaxStep, RingsWeighOneHalfAndAThirdAndAFullWeightReachesTheAverage) {
  // A chain 0-1-2-3 of sliver faces along x, then a triangle 3-4-5: class
  // k < 4 lies k rings from class 0, which alone is brushed.
  const std::vector<double> p = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 0.5, 5, 0};
  const std::vector<int32_t> faces = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 5};
  const NodeAdjacency a = AdjacencyOf(6, faces);
  // The kernel is the number of rings averaged. Two rings give (1 + 1) / 1.5 = 1.333 and three
  // give about 1.636. The third is a float widened to double because a double 1/3 would shift the
  // result by more than the 1e-12 tolerance.
  const struct {
    int kernel;
    double x;
  } kCases[] = {
      {1, 1.0},
      {2, (1.0 + 0.5 * 2) / 1.5},
      {3, (1.0 + 0.5 * 2 + double(1.0f / 3.0f) * 3) / (1.0 + 0.5 + double(1.0f / 3.0f))},
  };
  for (const auto& c : kCases) {
    RelaxStep s;
    s.Init(a, p.data(), nullptr, faces.data(), int(faces.size() / 3), 1);
    s.weight[0] = 1;
    s.Step(nullptr, c.kernel, 0);
    EXPECT_NEAR(s.current[0], c.x, 1e-12) << c.kernel;
    EXPECT_EQ(s.current[3], 1.0) << "an unbrushed class stays";
  }
}

TEST(RelaxStep, AWeightAboveOneGoesNoFurtherThanTheAverage) {
  Grid g(3);
  g.positions[3 * 4 + 2] = 1;  // lift the centre
  // The centre's neighbours all lie at z = 0, so weight w should leave it at 1 - min(w, 1): 0.25
  // gives 0.75, and 3 gives 0 instead of overshooting to -2.
  const struct {
    float weight;
    double z;
  } kCases[] = {{0.25f, 0.75}, {1.0f, 0.0}, {3.0f, 0.0}, {0.0f, 1.0}};
  for (const auto& c : kCases) {
    RelaxStep s;
    s.Init(g.adjacency, g.positions.data(), nullptr, g.faces.data(), int(g.faces.size() / 3), 1);
    s.weight[4] = c.weight;
    s.Step(nullptr, 1, 0);
    EXPECT_NEAR(s.current[3 * 4 + 2], c.z, 1e-12) << c.weight;
  }
}

TEST(RelaxStep, ALockedEdgeKeepsTheBoundaryAndMovesTheInside) {
  Grid g(4);
  // Uneven heights keep vertices away from their neighbours' average, so one that is free to move
  // visibly does.
  for (size_t i = 0; i < g.positions.size(); i += 3) g.positions[i + 2] = std::sin(i * 0.7);
  for (int lock : {0, 1}) {
    RelaxStep s;
    s.Init(g.adjacency, g.positions.data(), nullptr, g.faces.data(), int(g.faces.size() / 3), 1);
    std::fill(s.weight.begin(), s.weight.end(), 0.5f);
    s.Step(nullptr, 1, lock);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const int v = y * 4 + x;
        const bool boundary = x == 0 || y == 0 || x == 3 || y == 3;
        const bool moved = s.current[3 * v + 2] != g.positions[3 * v + 2];
        // Unlocked, all 16 vertices must move; locked, just the inner four, 5, 6, 9 and 10.
        EXPECT_EQ(moved, !(lock && boundary)) << "lock " << lock << " vertex " << v;
      }
  }
}

TEST(RelaxStep, AClassWithoutNeighboursStaysAndSeamsMoveTogether) {
  // Vertices 0 and 3 share class 0 (a seam); vertex 4 is alone, in no face.
  const std::vector<double> p = {0, 0, 2, 1, 0, 0, 0, 1, 0, 0, 0, 2, 7, 7, 7};
  const std::vector<int32_t> faces = {0, 1, 2, 3, 2, 1};
  // Class 0 has neighbours 1 and 2, both at z = 0, so a full weight brings its two vertices from z
  // = 2 to 0. Class 3 has an empty edge range and nothing to average, so it must stay put.
  const NodeAdjacency a = AdjacencyOf(5, faces, {0, 1, 2, 0, 3});
  RelaxStep s;
  s.Init(a, p.data(), nullptr, faces.data(), 2, 1);
  std::fill(s.weight.begin(), s.weight.end(), 1.0f);
  s.Step(nullptr, 1, 0);
  EXPECT_EQ(s.VertexPosition(0), s.VertexPosition(3));
  EXPECT_NEAR(s.VertexPosition(0)[2], 0.0, 1e-12);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(s.VertexPosition(4)[k], 7.0);
}

TEST(RelaxStep, NormalsFollowOnlyAroundMovedClassesAndAMeshWithoutNormalsGetsNone) {
  Grid g(3);
  g.positions[3 * 4 + 2] = 1;
  std::vector<double> normals(3 * 9, 0.0);
  for (int v = 0; v < 9; ++v) normals[3 * v] = 1;  // deliberately wrong
  RelaxStep s;
  s.Init(g.adjacency, g.positions.data(), normals.data(), g.faces.data(), int(g.faces.size() / 3), 1);
  s.weight[4] = 1;
  s.Step(nullptr, 1, 0);
  EXPECT_NEAR(s.normals[3 * 4 + 0], 0.0, 1e-12);
  EXPECT_NEAR(s.normals[3 * 4 + 2], 1.0, 1e-12) << "the flattened centre faces +z";
  // Vertex 0 shares faces with the centre but has weight 0, and its seeded +x normal is expected
  // to survive: normals are renewed for brushed classes, not for their neighbours.
  EXPECT_EQ(s.normals[0], 1.0) << "a corner's normal is not recomputed";

  RelaxStep bare;
  bare.Init(g.adjacency, g.positions.data(), nullptr, g.faces.data(), int(g.faces.size() / 3), 1);
  bare.weight[4] = 1;
  bare.Step(nullptr, 1, 0);
  EXPECT_TRUE(bare.normals.empty());
}

TEST(RelaxStep, FacesWithIndicesOutsideTheMeshAreLeftOut) {
  Grid g(3);
  std::vector<int32_t> faces = g.faces;
  // One valid index does not save a face: with 99 and -1 beside it, the ninth face must be left
  // out of the count of 8.
  faces.insert(faces.end(), {4, 99, -1});
  RelaxStep s;
  // The temporary normals vector dies at the end of this statement, so Init has to take their
  // values during the call and not keep the pointer.
  s.Init(g.adjacency, g.positions.data(), std::vector<double>(27, 0.0).data(), faces.data(), int(faces.size() / 3), 1);
  EXPECT_EQ(s.faceCount, int(g.faces.size() / 3));
  // The grid is flat, so the centre already sits at its average; its normal must still go from
  // zero to +z, computed from the valid faces.
  s.weight[4] = 1;
  s.Step(nullptr, 1, 0);  // must not read past the vertices
  EXPECT_NEAR(s.normals[3 * 4 + 2], 1.0, 1e-12);
}

TEST(RelaxStep, ThePoolGivesTheSameResultAsOneThread) {
  static ParallelPool pool;
  static bool started = false;
  if (!started) ParallelPool::Init(&pool, 4), started = true;
  Grid g(40);
  for (size_t i = 0; i < g.positions.size(); i += 3) g.positions[i + 2] = std::cos(i * 0.37);
  std::vector<double> normals(g.positions.size(), 0.0);
  RelaxStep one, many;
  for (RelaxStep* s : {&one, &many}) {
    s->Init(g.adjacency, g.positions.data(), normals.data(), g.faces.data(), int(g.faces.size() / 3), 1);
    // Every third class gets weight 0, so brushed and unbrushed classes are mixed throughout the
    // range the pool divides.
    for (size_t n = 0; n < s->weight.size(); ++n) s->weight[n] = (n % 3) ? 0.4f : 0.0f;
  }
  for (int i = 0; i < 3; ++i) {
    one.Step(nullptr, 2, 1);
    many.Step(&pool, 2, 1);
  }
  // The comparison is exact, so the way the work is split must not alter even the rounding, and
  // three steps give a difference the chance to spread.
  EXPECT_EQ(one.current, many.current);
  EXPECT_EQ(one.normals, many.normals);
}

TEST(RelaxRate, FlowScalesTenfoldAndStrengthLinearly) {
  const struct {
    // The rows fit strength / 100 * 10^(flow - 1) * 2 * dt: strength 50, flow 1 and dt 0.5 give
    // 0.5 * 1 * 1 = 0.5.
    double strength, flow, dt, rate;
  } kCases[] = {{100, 1, 0.05, 0.1}, {100, 2, 0.05, 1.0}, {100, 0, 0.05, 0.01}, {50, 1, 0.5, 0.5}, {0, 2, 1, 0}};
  for (const auto& c : kCases)
    EXPECT_NEAR(RelaxRate(c.strength, c.flow, c.dt), c.rate, 1e-12) << c.strength << " " << c.flow;
}

}  // namespace
