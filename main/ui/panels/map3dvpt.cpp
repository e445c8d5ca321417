/*
 * Projects 3-D points to client pixels without perspective: Setup stores the object transform in
 * P, ProjectPoint applies it, and Project adds the view's orientation, centre and zoom.
 */
#include "ui/panels/map3dvpt.h"

#include "ui/panels/viewport.h"

void Map3DVpt::Setup(const Transform* objectXform, int, ObjRef*) {
  if (objectXform) {
    P = *objectXform;
    return;
  }
  P = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
}

// Only the view's rows 0 and 1 matter: depth is flattened.
int Map3DVpt::Project(const double q[3], Map3DPixel* out) {
  const VptOrient& r = view->orient;
  const double vx = r.r[0][0] * q[0] + r.r[0][1] * q[1] + r.r[0][2] * q[2] + r.t[0];
  const double vy = r.r[1][0] * q[0] + r.r[1][1] * q[1] + r.r[1][2] * q[2] + r.t[1];
  const double s = view->zoom;
  out->x = Map3DNearest((vx - view->centre[0]) * s) + (view->clientWidth >> 1);
  // Client y grows downward, so the difference is taken the other way round than for x. At zoom 10
  // in a client 400 high, a point 3 above the centre lands at 200 - 30 = 170.
  out->y = Map3DNearest(s * (view->centre[1] - vy)) + (view->clientHeight >> 1);
  return 1;
}

int Map3DVpt::ProjectPoint(const double p[3], Map3DPixel* out, int*) {
  double q[3];
  XformApplyRot(q, p, &P);
  // Entries 9 to 11 hold the translation, added after the rotation.
  for (int i = 0; i < 3; ++i) q[i] += P.m[9 + i];
  return Project(q, out);
}

int Map3DVpt::ProjectDirection(const double d[3], Map3DPixel* out) {
  double q[3];
  XformApplyRot(q, d, &P);
  return Project(q, out);
}

void Map3DVpt::ToCamera(const double*, double out[3]) { out[0] = out[1] = out[2] = 0; }
void Map3DVpt::ToCameraDirection(const double*, double out[3]) { out[0] = out[1] = out[2] = 0; }

int Map3DVpt::ProjectCameraPoint(const double*, Map3DPixel* out) {
  out->x = out->y = 0;
  return 0;
}
