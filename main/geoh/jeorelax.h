// One step of the relax brush over a mesh's position classes: every
// brushed class moves toward the ring-weighted average of its neighbours
// (ring j weighs 1/j), and the normals of the vertices around moved classes
// are rebuilt from their faces. Working on classes keeps the vertices of a
// seam together. The brush owns one RelaxStep for its stroke; positions
// persist between steps so the relaxation accumulates.
#pragma once

#include <cstdint>
#include <vector>

#include "core/parallel.h"
#include "geoh/jeorings.h"

class RelaxStep {
public:
  // `positions` (3 per vertex) and `normals` (3 per vertex, or null when the
  // mesh has none) are read once; faces are 3 vertex indices each, and a
  // face with an index outside the mesh is left out.
  void Init(const NodeAdjacency& adjacency, const double* positions, const double* normals, const int32_t* faces,
            int faceCount, int threads);
  // Relaxes every class whose weight is non-zero, over `kernel` rings;
  // with `lockEdge` a class on a one-face edge stays. The weight is taken
  // as at most 1: a step long enough to give more would throw the class
  // past its neighbours. Runs on `pool` (null: on the caller).
  void Step(ParallelPool* pool, int kernel, int lockEdge);
  // The position of vertex v now (its class's).
  const double* VertexPosition(int v) const { return &current[3 * size_t(adj->vertexNode[v])]; }

  const NodeAdjacency* adj = nullptr;
  int vertexCount = 0, faceCount = 0;
  int kernel = 1, lockEdge = 0;
  std::vector<int32_t> faces;           // 3 per face
  std::vector<int32_t> firstFace;       // per class into classFaces, classCount + 1 entries
  std::vector<int32_t> classFaces;      // the faces touching each class
  std::vector<double> current, next;    // 3 per class
  std::vector<float> weight;            // per class; set by the brush before each step
  std::vector<double> normals;          // 3 per vertex; empty when the mesh has none
  struct Scratch {
    VisitedNodes visited;
    std::vector<int32_t> found, rings;
  };
  std::vector<Scratch> scratch;         // one per pool thread
};

// Positions of one step: [first, first + count) of the classes.
class ParallelRelaxStepTask : public ParallelTask {
public:
  explicit ParallelRelaxStepTask(RelaxStep* step) : step_(step) {}
  void Run(int first, int count, int threadIndex) override;

private:
  RelaxStep* step_;
};

// Normals of one step: [first, first + count) of the vertices.
class ParallelRelaxNrmStepTask : public ParallelTask {
public:
  explicit ParallelRelaxNrmStepTask(RelaxStep* step) : step_(step) {}
  void Run(int first, int count, int threadIndex) override;

private:
  RelaxStep* step_;
};

// The per-step weight scale of the relax brush: strength (percent), flow
// (0 .. 2) and the step's length in seconds; at flow 1 and full strength a
// class at the centre moves 2·dt of the way to its neighbours' average.
double RelaxRate(double strength, double flow, double dt);
