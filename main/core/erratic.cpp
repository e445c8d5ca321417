#include "core/erratic.h"

namespace {
constexpr int kVrModeIsVR = 1;  // bit of ShotF::VrMode: a 360VR shot
}

// The settings, the empty lists and strings and the null arrays come from
// the member initialisers; the body reads the scene.
ErraticDetector::ErraticDetector(ErraticSceneView* sceneView, const int* objectRow)
    // Every detector starts the sequence the program-wide generator starts
    // with, so two runs over the same scene with the same options draw the
    // same kernels.
    : random(ShuffledRandomProgramStart()) {
  scene = sceneView;
  object = *objectRow;
  shot = scene->GetInt(A_OBJ, object, ObjF::Shot, -1);

  // Both lookups go through the table's bounds check: an object whose shot
  // has no image set is a broken scene, not bad input.
  Tab<ErraticShotImages*>& images = scene->ShotAccess();
  width = images[shot]->GetWidth();
  height = images[shot]->GetHeight();

  isVR = scene->GetInt(A_SHOT, shot, ShotF::VrMode, -1) & kVrModeIsVR;
  if (isVR) {
    // A 360VR frame is an equirectangular map; its stored aspect says
    // nothing about the virtual pinhole views the run examines.
    aspect = 1.0;
    invAspect = 1.0;
  } else {
    scene->Get(DT_DBL, &aspect, sizeof aspect, A_SHOT, shot, ShotF::ImageAspect, -1);
    invAspect = 1.0 / aspect;
  }

  firstFrame = scene->GetInt(A_SHOT, shot, ShotF::Start, -1);
  lastFrame = scene->GetInt(A_SHOT, shot, ShotF::Stop, -1);
  shotStart = firstFrame;
  shotStop = lastFrame;
}
