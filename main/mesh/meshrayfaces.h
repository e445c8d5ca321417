// The nearest of a run of faces that a ray meets, in the coordinates of the
// vertex array: the face test behind IntersectRay. A plain loop and an AVX2
// twin that takes four faces a step; both do the same double operations in
// the same order, so they find the same face at the same t bit for bit.
#pragma once

#include "scene/types/datatypes.h"

struct MeshFaceRay {
  const double* verticesD;  // exactly one of the two is given
  const float* verticesF;
  int vertexCount;
  const Face* faces;
  double origin[3];
  double direction[3];
};

// Faces first .. first + count - 1: where one is met strictly nearer than
// *t (at t >= 0, strictly inside its three edges), *face and *t take the
// nearest such, of equal distances the lowest face. Faces naming a vertex
// outside the array are skipped. The entry point takes the AVX2 twin when
// the processor has it.
void NearestFaceHit(const MeshFaceRay& ray, int first, int count, int* face, double* t);
void NearestFaceHitPlain(const MeshFaceRay& ray, int first, int count, int* face, double* t);
void NearestFaceHitAVX2(const MeshFaceRay& ray, int first, int count, int* face, double* t);
