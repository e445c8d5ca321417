// The closest point of a mesh to a point, in the mesh's stored coordinates
// (field 8, no scale or transform): one query over every face on the
// worker pool (ClosestPointOnMesh), and, for callers asking for many
// points, MeshClosestPoint, the faces binned once into a uniform grid.
#pragma once

#include <cstdint>
#include <vector>

class QilI;
struct Face;

class ParallelPool;

// The point found, its weights on the face's corners 0, 1, 2, its distance
// and the face (-1 none).
struct MeshClosestResult {
  double point[3];
  double weights[3];
  double distance;
  int32_t face;
};

// The distance of the nearest face closer than searchDistance, or -1 (and
// face -1) when there is none. Faces are tested on pool's threads (null:
// the caller's); equal distances keep the lowest face. Degenerate faces and
// faces naming a vertex outside the list are passed over.
double ClosestPointOnMesh(QilI* scene, int mesh, const double point[3], MeshClosestResult* out, double searchDistance,
                          ParallelPool* pool);

class MeshClosestPoint {
public:
  MeshClosestPoint(QilI* scene, int mesh);
  // The face nearest p within maxDistance, -1 none; point gets the closest
  // point and bary its weights on the face's corners 0, 1, 2.
  int Find(const double p[3], double maxDistance, double point[3], double bary[3]) const;

private:
  int CellOf(int axis, double v) const;
  std::vector<double> xyz_;
  std::vector<int32_t> faces_;  // three corners per face, all valid
  std::vector<int32_t> faceRows_;
  double low_[3] = {}, cell_ = 1;
  int dims_[3] = {0, 0, 0};
  std::vector<int32_t> first_, items_;  // per cell: its faces
};

// The mesh's stored vertex positions, three doubles each, read in one
// copy from the list.
void ReadMeshPositions(QilI* scene, int mesh, std::vector<double>* xyz);
// The mesh's faces in one copy; empty when it has none.
void ReadMeshFaces(QilI* scene, int mesh, std::vector<Face>* faces);

// Closest point on triangle a, b, c to p: the point and the weights of
// the corners.
void ClosestPointOnTriangle(const double p[3], const double a[3], const double b[3], const double c[3],
                            double out[3], double bary[3]);
