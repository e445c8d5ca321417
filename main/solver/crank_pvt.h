// Shared helpers of the Crank's implementation files.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/transform.h"
#include "scene/types/datatypes.h"
#include "solver/crank.h"

// n zeroed elements from the retrying allocator (one for n = 0, so that a
// present array is never null); freed with std::free.
template <typename T>
T* CrankAlloc(size_t n) {
  const size_t bytes = sizeof(T) * (n > 0 ? n : 1);
  void* p = RetryMalloc(bytes);
  std::memset(p, 0, bytes);
  return static_cast<T*>(p);
}

// 3 x 3 matrices row by row: out = a·b and out = m·v (out may be an input).
inline void Mul3(double* out, const double* a, const double* b) {
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      r[i * 3 + k] = a[i * 3] * b[k] + a[i * 3 + 1] * b[3 + k] + a[i * 3 + 2] * b[6 + k];
  std::memcpy(out, r, sizeof r);
}
inline void MulVec3(double* out, const double* m, const double* v) {
  double r[3];
  for (int i = 0; i < 3; ++i) r[i] = m[i * 3] * v[0] + m[i * 3 + 1] * v[1] + m[i * 3 + 2] * v[2];
  std::memcpy(out, r, sizeof r);
}

// Every lens channel of the camera (with the anamorphic-distance and driver
// channels) takes part at solve frame j.
inline void ActivateLensAt(CrankCamera* cam, int j) {
  for (LensChannel* c : cam->advChans) c->Activate(j);
  if (cam->anamDist) cam->anamDist->Activate(j);
  if (cam->driver) cam->driver->Activate(j);
}

// A path key (position and angles) as the object's pose at solve frame j,
// which becomes valid.
inline void LoadPathKey(CrankObject* o, int j, const HexKey& key) {
  double* p = o->pos + 3 * j;
  p[0] = key.x;
  p[1] = key.y;
  p[2] = key.z;
  const double a[3] = {key.tilt, key.pan, key.roll};
  if (o->ang) std::memcpy(o->ang + 3 * j, a, sizeof a);
  RotationFromAngles(o->rot + 9 * j, a, o->IsMoving());
  o->camValid[j] = 1;
}

// The scene's row-vector pose (p·M + t) and the solver's column form.
inline CrankXform XformOfTransform(const Transform& T) {
  CrankXform x;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) x.rot[i * 3 + k] = T.m[k * 3 + i];
  std::memcpy(x.pos, T.m + 9, sizeof x.pos);
  return x;
}
inline Transform TransformOfXform(const CrankXform& x) {
  Transform T;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) T.m[k * 3 + i] = x.rot[i * 3 + k];
  std::memcpy(T.m + 9, x.pos, sizeof x.pos);
  return T;
}

template <typename T>
void CrankFree(T*& p) {
  std::free(p);
  p = nullptr;
}

#include "scene/types/datatypes.h"
#include "scene/scene.h"

// A setting or field that older scenes may lack reads as 0.
inline int SafeInt(Scene* db, int a0, int a1 = -1, int a2 = -1) {
  return db->GetSafeType(a0, a1, a2) ? db->GetInt(a0, a1, a2) : 0;
}
inline int SafeCount(Scene* db, int a0, int a1 = -1, int a2 = -1) {
  const int ty = db->GetSafeType(a0, a1, a2);
  return ty == DT_LIS || ty == DT_NOD ? db->GetCount(a0, a1, a2) : 0;
}
inline double SafeDouble(Scene* db, int a0, int a1 = -1, int a2 = -1) {
  return db->GetSafeType(a0, a1, a2) ? db->GetDouble(a0, a1, a2) : 0;
}

#include "scene/qili.h"

// The scene interface object behind a phase's scene.
inline QilI* QilOf(QilScene* s) { return static_cast<SceneAccess*>(s)->Qil(); }
