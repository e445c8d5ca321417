// Automatic vertex weighting of a GeoH rig: the rest pose becomes bones
// (a segment from each joint to each GeoH child, a point at each chain
// end), every vertex finds its nearest bone, and each vertex is weighted
// by the joints whose bones are nearest within n edge steps of it, falling
// off linearly with the steps so weights blend across bone borders.
#pragma once

#include <cstdint>
#include <vector>

#include "core/parallel.h"
#include "geoh/jeorings.h"

class QilI;

// Weights the rig of the mesh's parent object and drops the mesh's drawing
// cache. Nothing without a parent object, without bones, or for n < 0 (the
// fall-off is defined for n >= 0 only). Runs in the caller's hold.
void AutoWeightMesh(QilI* scene, int mesh, int n);

struct BoneSegment {
  int32_t joint, depth;
  double start[3], end[3];
  double length;
  double dir[3];  // unit; zeros for a zero-length segment
  uint8_t point;  // the point bone of a chain end
};

struct BoneCandidate {
  double distance;
  int32_t bone;
  uint8_t clamped, point, interior;
};

// One run's arrays, filled before the passes start and read-only in them,
// but for each vertex's own entries.
struct AutoWeighter {
  QilI* scene = nullptr;
  int mesh = -1, steps = 0, nv = 0;
  std::vector<double> xyz;  // parent coordinates, three per vertex
  NodeAdjacency nodes;
  std::vector<int32_t> joints;  // object rows in visiting order
  std::vector<BoneSegment> bones;
  std::vector<int32_t> nearest;  // bone per vertex, -1 none
  std::vector<float> weight;     // joint-major, nv per joint
  std::vector<float> falloff;    // steps + 1
  struct Slot {
    VisitedNodes visited;
    std::vector<int32_t> found, rings, joints, jointSteps;
  };
  std::vector<Slot> slots;

  void NearestBone(int v);
  void WeighVertex(int v, Slot* slot);
};

class JAClosestBoneTask : public ParallelTask {
public:
  explicit JAClosestBoneTask(AutoWeighter* w) : w_(w) {}
  void Run(int first, int count, int threadIndex) override;

private:
  AutoWeighter* w_;
};

class JAWeightVtxTask : public ParallelTask {
public:
  explicit JAWeightVtxTask(AutoWeighter* w) : w_(w) {}
  void Run(int first, int count, int threadIndex) override;

private:
  AutoWeighter* w_;
};
