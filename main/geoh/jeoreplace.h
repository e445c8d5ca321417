// Keeping GeoH vertex weights valid when the mesh changes: replacing a
// rig's mesh by another (each new vertex takes the weights of the old
// vertex at exactly its position, else those interpolated at the closest
// point of the old mesh within a distance) and renumbering a mesh's
// vertices after they are deleted or reordered.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/parallel.h"
#include "scene/objaxs.h"

class QilI;
class MeshClosestPoint;

class JeoReplace {
public:
  JeoReplace(QilI* scene, int oldMesh, int newMesh, double distance);
  // Matching, the weight transfer from the old mesh's parent object and the
  // new mesh taking the old one's place.
  void Match();
  void AddOldVertex(int x);
  void FindSameVertex(int v);
  void TransferWeights(int object, int depth);

  static constexpr int32_t kNoMatch = INT32_MIN;
  struct MatchRecord {
    double bary[3];  // at the closest point, on the face's corners
    int32_t code;  // kNoMatch, ~old vertex for an exact twin, else the old face
  };

  QilI* scene;
  int oldMesh, oldCount, newMesh, newCount;
  double threshold;
  // One a new vertex, each written first by its own vertex's twin search
  // on whichever thread runs it: left unfilled until then.
  std::unique_ptr<MatchRecord[]> matches;
  std::atomic<bool> anyLeft{false};  // a vertex without a twin
  std::vector<uint8_t> listed;
  std::vector<float> weight;
  // The old vertices by place: open addressing on the position's hash,
  // each slot the lowest old vertex at its place (-1 empty).
  std::unique_ptr<int32_t[]> places;
  uint64_t placeMask = 0, seed = 0;
  std::vector<double> oldXyz, newXyz;
  std::vector<int32_t> oldFaces;  // three corners per old face
};

class ReplaceSameVertexTask : public ParallelTask {
public:
  explicit ReplaceSameVertexTask(JeoReplace* job) : job_(job) {}
  void Run(int first, int count, int threadIndex) override;

private:
  JeoReplace* job_;
};

// Replaces the GeoH mesh `oldMesh` by `newMesh` (distance 0: the
// preference's share of the old mesh's longest bounding-box side), then
// normalises the rig's weights. Nothing when they are the same mesh; 0 and
// the lock report, nothing changed, when either mesh is locked. In the
// caller's hold.
int ReplaceGeoHMesh(QilI* scene, int oldMesh, int newMesh, double distance);

// After a mesh's vertices are renumbered (map[old] = new, anything outside
// 0 … newCount - 1 dropped): o's and its mesh-less GeoH descendants'
// vertex lists and excluded lists follow.
void RemapGeoHVertices(QilI* scene, ObjRef o, int mesh, const int32_t* map, int mapCount, int newCount);
