// Stand-in for the mesh geometry queries' closest point on a mesh until
// they are built: the faces of one mesh binned once into a uniform grid,
// then searched cell shell by cell shell out to the distance asked. In the
// mesh's stored coordinates (field 8, no scale or transform).
#pragma once

#include <cstdint>
#include <vector>

class QilI;
struct Face;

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
