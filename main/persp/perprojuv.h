// The image rectangle a mesh covers in a camera, for the projected shot
// texture: its vertices through the texture projection planes, then through
// the camera's lens at the frame.
#pragma once

class QilI;

// planes: the S, T and Q object planes (four floats each) of a pinhole of
// focal factor `focal` (1 / tan(hfov / 2)); uv: u0, v0, u1, v1 (0 to 1, v
// up) over the vertices in front of the camera (Q > 0), each moved by the
// lens of `camera` at the frame. False when no vertex is in front.
bool ProjectedUVBox(QilI* scene, int mesh, int camera, int frame, const float planes[16], double focal, double uv[4]);
