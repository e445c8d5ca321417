// Procedural primitive meshes: box, pyramid, plane, sphere, cylinder, cone,
// disk, hemisphere and the marker matrix, built in mesh coordinates (Z up)
// on a unit footprint (x and y from -0.5 to 0.5, standing on z = 0). The
// creation tool sizes them afterwards through the mesh scale.
//
// Quads are two triangles sharing a hidden diagonal (flags 5, then 3); fans
// and caps have every edge visible (7). Every triangle is counter-clockwise
// seen from outside. Writes belong to the caller's hold.
#pragma once

class QilI;

// Kind numbers, also the values of the mesh's primitive-type field.
enum : int {
  kPrimBox = 0,
  kPrimPyramid = 1,
  kPrimPlane = 2,
  kPrimSphere = 3,
  kPrimCylinder = 4,
  kPrimCone = 5,
  kPrimGuy = 6,
  kPrimTeapot = 7,
  kPrimMatrix = 8,
  kPrimDisk = 11,
  kPrimDummyCam = 12,
  kPrimHemisphere = 13,
};

// Most vertices a matrix may have; larger counts are refused.
constexpr long long kMaxMatrixVertices = 1LL << 24;

// Replaces the mesh's geometry by the kind's and stores the kind. A
// nonzero `useDefaults` stores the kind's default segment counts first;
// otherwise the stored counts are rounded (ties to even) and brought into
// 1 .. 1024 (sphere rows and matrix counts at least 2). Returns 1 when
// done; 0, changing nothing, for a kind not made here (the table kinds and
// any other number) and for a matrix past kMaxMatrixVertices vertices.
int GenerateMeshPrimitive(QilI* scene, int mesh, int kind, int useDefaults);
