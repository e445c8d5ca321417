// One step of the GeoH weight-blur brush: every brushed vertex's weight for
// each object of the mesh's rig moves toward a ring-weighted average of the
// weights around it, over position classes so seams do not split the blur.
// The brush owns the inputs and builds a job per drag step inside its open
// change; the step reverts the previous step's writes so a drag stays one
// undoable change.
#pragma once

#include <cstdint>
#include <vector>

#include "core/parallel.h"
#include "geoh/jeorings.h"

class QilI;

class JeoWBlur {
public:
  JeoWBlur(QilI* scene, int mesh, const uint8_t* brushed, const float* falloff, float rate, int nodeCount,
           const int32_t* vertexNode, const int32_t* nodeVertex, int rings, const int32_t* firstEdge,
           const NodeEdge* edges, int edgeCount);
  ~JeoWBlur();
  // The step; false when it left the scene alone (no host object, no
  // object bound to the mesh, nothing brushed).
  bool Run();
  void BlurVertex(int i, int slot);

  QilI* scene;
  int mesh, vertexCount;
  std::vector<int32_t> objects;
  const uint8_t* brushed;
  const float* falloff;
  float rate;
  int rings;
  int nodeCount;
  const int32_t *vertexNode, *nodeVertex, *firstEdge;
  const NodeEdge* edges;
  int edgeCount;
  std::vector<int32_t> blurred;
  std::vector<uint8_t> selected;  // objects × vertices
  std::vector<float> weights;     // objects × vertices
  std::vector<float> ringWeight;
  std::vector<float> results;     // objects × blurred
  struct Slot {
    VisitedNodes visited;
    std::vector<float> acc;
    std::vector<int32_t> found, rings;
  };
  std::vector<Slot> slots;
};

class JeoWBlurVtxTask : public ParallelTask {
public:
  explicit JeoWBlurVtxTask(JeoWBlur* job) : job_(job) {}
  void Run(int first, int count, int slot) override;

private:
  JeoWBlur* job_;
};
