// Stand-ins for shot resets whose settings belong to subsystems not built
// yet (green-screen keying, the image preprocessor, the colour curves): each
// writes only what the scene objects themselves rely on, so no field of its
// owner is created before the owner exists.
#include "scene/shotaxs.h"

#include "scene/fields.h"
#include "scene/qili.h"

void ShotAccess::ResetShotGreenScreen(int) {}

// The pre-lens type: 1, the classic lens terms of the shot's own channels.
void ShotAccess::ResetShotPreprocessor(int shot) { Qil()->SetInt(1, A_SHOT, shot, ShotF::PreLensType); }

void ShotAccess::InitZazide(int, int) {}

void ShotAccess::UpdateFrameUIOffset(int shot) { frameUIOffset = 0; }

int ShotAccess::GetShotFrameUIOffset(int) { return frameUIOffset; }
