// The cleanup settings in the scene settings; built with the scene source
// because the scene database is built above the preset store.
#include "prefs/cleanup.h"

#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/scene.h"

void CleanupParams::SaveToScene(Scene* scene) const {
  scene->SetDouble(badFrameThres, A_SCENE, ScnF::CleanupBadF);
  scene->SetDouble(badFraction, A_SCENE, ScnF::CleanupHiErr);
  scene->SetDouble(totalErrThres, A_SCENE, ScnF::CleanupNetErr);
  scene->SetInt(minFrames, A_SCENE, ScnF::CleanupShort);
  scene->SetDouble(minShift, A_SCENE, ScnF::CleanupFarish);
  scene->SetInt(fixes, A_SCENE, ScnF::CleanupFixes);
  scene->SetInt(showing, A_SCENE, ScnF::CleanupShowing);
  scene->SetInt(1, A_SCENE, ScnF::CleanupStored);
}

namespace {
// A field that is missing or of another type (an older or damaged scene
// file) leaves the setting as it was; file contents never assert.
void Read(Scene* scene, int field, double* out) {
  if (scene->GetSafeType(A_SCENE, field) == DT_DBL) *out = scene->GetDouble(A_SCENE, field);
}
void Read(Scene* scene, int field, int* out) {
  if (scene->GetSafeType(A_SCENE, field) == DT_INT) *out = scene->GetInt(A_SCENE, field);
}
}  // namespace

void CleanupParams::LoadFromScene(Scene* scene) {
  if (scene->GetSafeType(A_SCENE) != DT_NOD) return;
  Read(scene, ScnF::CleanupBadF, &badFrameThres);
  Read(scene, ScnF::CleanupHiErr, &badFraction);
  Read(scene, ScnF::CleanupNetErr, &totalErrThres);
  Read(scene, ScnF::CleanupShort, &minFrames);
  Read(scene, ScnF::CleanupFarish, &minShift);
  Read(scene, ScnF::CleanupFixes, &fixes);
  Read(scene, ScnF::CleanupShowing, &showing);
}
