// Vertex weights across a whole GeoH hierarchy: the list of objects and
// effective weights at one vertex in the rig's weighting mode (the host's
// field 114), and painting one object's weights with the others rebalanced
// so that each changed vertex stays fully weighted.
#pragma once

#include <cstdint>
#include <vector>

#include "core/parallel.h"

class QilI;

// Normalises one vertex's weights in place, the first being the root's:
// near-0 and near-1 entries snap, an excess comes off the root first (then
// the others scale), a shortfall goes to the root.
void NormalizeWeightList(float* w, int n);

// The mesh host's hierarchy with the weight of each object at the vertex;
// the number of entries (0 for a mesh without a host). Mode 0 nests each
// weight into those before it, mode 1 lets children take precedence, mode 2
// lists the raw weights normalised.
int GetGeoHVertexWeights(QilI* scene, int mesh, int vertex, std::vector<int>* objects,
                         std::vector<float>* weights);

// Gives object the values (null: 1.0) at the vertices whose mask byte is
// set, leaving the vertices it lists outside the mask, and rebalances the
// rest of the hierarchy at every changed vertex. Inside the caller's open
// change.
void PaintGeoHWeights(QilI* scene, int object, int mesh, const uint8_t* mask, const float* values);

// The per-vertex work of PaintGeoHWeights over the masked vertices; the
// scene is only read during Run, written by Commit.
class WLCacher : public ParallelTask {
 public:
  WLCacher(QilI* scene, int painted, int mesh, const uint8_t* mask, const float* values);
  void Run(int first, int count, int slot) override;
  void Commit();

  QilI* scene;
  int32_t painted;
  int32_t mesh;
  const uint8_t* mask;
  const float* values;
  int32_t root = -1;
  int32_t maskedCount = 0;
  std::vector<int32_t> masked;
  std::vector<int32_t> objects;
  int32_t paintedIndex = -1;
  std::vector<int32_t> matches, hasWeights;
  std::vector<int32_t> changed;  // set to 1 only, from any slot
  std::vector<std::vector<float>> current, proposed;
  int32_t vertexCount = 0;
  std::vector<std::vector<float>> results;  // per object, per masked vertex
};
