// The face kernels of the mesh cache, shared by the cache and its tests.
#pragma once

#include <cstdint>

#include "scene/types/datatypes.h"

// Faces first .. first + count - 1: normals[3 f] = the unit normal of
// (B - A) x (C - A) times sign ((0, 0, 0) for a degenerate face) and
// centres[3 f] = (A + B + C) / 3, from 3 floats or 3 doubles per vertex.
// The vector forms scale by the processor's approximate reciprocal square
// root (about 12 bits); the plain forms divide by the square root. The two
// agree within 2^-11 on every component.
void GMFaceNormalsVecF(const float* xyz, const Face* faces, int first, int count, float sign, float* normals,
                       float* centres);
void GMFaceNormalsVecD(const double* xyz, const Face* faces, int first, int count, float sign, float* normals,
                       float* centres);
void GMFaceNormalsPlainF(const float* xyz, const Face* faces, int first, int count, float sign, float* normals,
                         float* centres);
void GMFaceNormalsPlainD(const double* xyz, const Face* faces, int first, int count, float sign, float* normals,
                         float* centres);
// Sets bit f of `bits` for each face of the range whose (centre - eye) .
// normal <= 0 (x and y summed first, then z); first is a multiple of 32 or
// the range ends the faces, so ranges never share a word.
void GMMarkFront(const float* normals, const float* centres, int first, int count, const float eye[3],
                 uint32_t* bits);
