// Small scene builders of the viewport tests.
#pragma once

#include "core/transform.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

// A tracker of the active object with a solved 3-D point; 3-D points shown.
inline int VptTestTracker3D(QilI* scene, double x, double y, double z) {
  scene->Begin(QM_BEGIN_TAG);
  const int t = scene->CreateTracker(scene->activeObject.row);
  const Vector p{x, y, z};
  scene->Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
  scene->SetInt(1, A_TRACKER, t, TrkF::SolveState);
  scene->SetInt(1, A_TRACKER, t, TrkF::Show);
  scene->Accept("tracker");
  scene->viewFlags |= 4u;  // show 3-D points
  return t;
}

// Hides every camera and object, so nothing but what a test adds shows.
inline void VptTestHideObjects(QilI* scene) {
  scene->Begin(QM_BEGIN_TAG);
  for (int k = 0; k < scene->GetCount(A_OBJ); ++k) scene->SetInt(0, A_OBJ, k, ObjF::Show);
  scene->Accept("hide");
}
