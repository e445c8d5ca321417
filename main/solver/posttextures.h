// The solve's texture step: every mesh's texture extracted again after a
// solve. The extraction lives on the mesh floor above the solver, so it is
// reached through a hook installed at start-up; without one there is
// nothing to extract and the step answers as done unless stopped.
#pragma once

struct Crank;
class QilI;

struct TextureStepHook {
  // 1 done, 0 stopped; *stop is the solver's stop flag.
  int (*recompute)(QilI* scene, int* stop) = nullptr;
};
void InstallTextureStep(const TextureStepHook& hook);

// 1 done, 0 when a stop was requested.
int RecomputeTextures(Crank* crank);
