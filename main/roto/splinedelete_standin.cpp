/*
 * Deletes one index from both spline tables, skipping the vertex table when it is shorter.
 */
#include "roto/splinedelete_standin.h"

#include "scene/fields.h"
#include "scene/qili.h"

void DeleteRotoSpline(QilI* scene, int spline) {
  scene->Delete(1, A_SPLINE, spline);
  if (spline < scene->GetSafeCount(A_SPLINEVTX)) scene->Delete(1, A_SPLINEVTX, spline);
}
