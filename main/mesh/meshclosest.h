// The closest point of a mesh to a point, in the mesh's stored coordinates
// (field 8, no scale or transform): one query over every face on the
// worker pool (ClosestPointOnMesh), and, for callers asking for many
// points, MeshClosestPoint, the faces binned once into a uniform grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class QilI;
struct Face;

class ParallelPool;

// How MeshClosestPoint bins its faces: the cell's side, the cells along
// each axis and the face-to-cell entries that makes.
struct ClosestGridPlan {
  double cell = 1;
  int dims[3] = {1, 1, 1};
  int64_t entries = 0;
};
// The most face-to-cell entries a grid may list: a few faces far larger
// than the rest must not list each of millions of cells. A mesh of more
// faces than a quarter of this may list four entries a face.
constexpr int64_t kMaxClosestGridEntries = int64_t(1) << 25;
// Cells about the size of the mean face, never more than about eight
// million of them nor more entries than the bound above: the cells grow
// until both hold (one cell lists every face once). `corners` holds three
// vertex indices a face, all valid; `low` and `high` bound the vertices.
// Its passes over the faces run on pool (null: the caller's thread).
ClosestGridPlan PlanClosestGrid(const std::vector<double>& xyz, const std::vector<int32_t>& corners,
                                const double low[3], const double high[3], ParallelPool* pool = nullptr);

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
  // The grid is built on pool (null: the caller's thread); the answers do
  // not depend on it.
  MeshClosestPoint(QilI* scene, int mesh, ParallelPool* pool = nullptr);
  // Over positions and corners already read (three a face, as
  // ReadMeshCorners gives them); xyz and, when every face is kept,
  // corners are used in place and must outlive the grid.
  MeshClosestPoint(const std::vector<double>& xyz, const std::vector<int32_t>& corners, ParallelPool* pool);
  MeshClosestPoint(const MeshClosestPoint&) = delete;
  MeshClosestPoint& operator=(const MeshClosestPoint&) = delete;
  // The face nearest p within maxDistance, -1 none; point gets the closest
  // point and bary its weights on the face's corners 0, 1, 2.
  int Find(const double p[3], double maxDistance, double point[3], double bary[3]) const;

private:
  void Build(const int32_t* corners, size_t faceCount, ParallelPool* pool);
  int CellOf(int axis, double v) const;
  std::vector<double> own_;  // the positions, when read from the scene
  const double* xyz_ = nullptr;
  size_t vertexCount_ = 0;
  // Three corners a kept face, all valid: the caller's when every face is
  // kept, else a copy of the kept ones with their rows (faceRows_ empty:
  // a face's row is its index).
  const int32_t* corners_ = nullptr;
  std::vector<int32_t> own_corners_;
  std::vector<int32_t> faceRows_;
  int faceCount_ = 0;
  double per_ = 1;  // cells per unit
  double low_[3] = {}, cell_ = 1;
  int dims_[3] = {0, 0, 0};
  std::vector<int32_t> first_, items_;  // per cell: its faces
};

// The mesh's stored vertex positions, three doubles each, read in one
// copy from the list.
void ReadMeshPositions(QilI* scene, int mesh, std::vector<double>* xyz);
// The mesh's faces in one copy; empty when it has none.
void ReadMeshFaces(QilI* scene, int mesh, std::vector<Face>* faces);
// The faces' corners, three a face.
void ReadMeshCorners(QilI* scene, int mesh, std::vector<int32_t>* corners);

// Closest point on triangle a, b, c to p: the point and the weights of
// the corners.
void ClosestPointOnTriangle(const double p[3], const double a[3], const double b[3], const double c[3],
                            double out[3], double bary[3]);
