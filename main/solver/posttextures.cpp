/*
 * Hands the scene and stop flag to one process-wide hook; a stop raised during the call overrides
 * the hook's own success.
 */
#include "solver/posttextures.h"

#include "scene/qili.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"

namespace {
TextureStepHook gHook;
}

void InstallTextureStep(const TextureStepHook& hook) { gHook = hook; }

int RecomputeTextures(Crank* crank) {
  if (*crank->abortFlag != 0) return 0;
  if (!gHook.recompute) return 1;
  return gHook.recompute(QilOf(crank->Scene()), crank->abortFlag) && *crank->abortFlag == 0;
}
