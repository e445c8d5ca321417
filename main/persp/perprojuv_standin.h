// Stand-in for the mesh floor's projected texture box until it is installed
// at start-up: the image rectangle that a mesh covers in a camera, from its
// vertices through the texture projection planes, without the lens.
#pragma once

class QilI;

// planes: the S, T and Q object planes (four floats each); uv: u0, v0, u1,
// v1 over the vertices in front of the camera (Q > 0). False when none is.
bool ProjectedUVBox(QilI* scene, int mesh, int frame, const float planes[16], double uv[4]);
