#include "core/erratic.h"

// The settings, the empty lists and strings and the null arrays come from
// the member initialisers; the body reads the scene.
ErraticDetector::ErraticDetector(ErraticSceneView* sceneView, const int* objectRow)
    // Every detector starts the sequence the program-wide generator starts
    // with, so two runs over the same scene with the same options draw the
    // same kernels.
    : random(ShuffledRandomProgramStart()) {
  using V = ErraticSceneView;
  scene = sceneView;
  object = *objectRow;
  shot = scene->GetInt(V::A_OBJ, object, V::kObjShot, -1);

  // Both lookups go through the table's bounds check: an object whose shot
  // has no image set is a broken scene, not bad input.
  Tab<ErraticShotImages*>& images = scene->ShotAccess();
  width = images[shot]->GetWidth();
  height = images[shot]->GetHeight();

  isVR = scene->GetInt(V::A_SHOT, shot, V::kShotVrMode, -1) & V::kVrModeIsVR;
  if (isVR) {
    // A 360VR frame is an equirectangular map; its stored aspect says
    // nothing about the virtual pinhole views the run examines.
    aspect = 1.0;
    invAspect = 1.0;
  } else {
    scene->Get(V::DT_DBL, &aspect, sizeof aspect, V::A_SHOT, shot, V::kShotAspect, -1);
    invAspect = 1.0 / aspect;
  }

  firstFrame = scene->GetInt(V::A_SHOT, shot, V::kShotStart, -1);
  lastFrame = scene->GetInt(V::A_SHOT, shot, V::kShotStop, -1);
}
