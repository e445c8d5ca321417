// The built-in tool icons of the OpenGL views' toolbars: one strip with a
// column per symbol and a row per look (normal, hot, checked, disabled),
// drawn at build time at double and single resolution, so that icons come
// out 32 x 32 pixels with a sharp picture at either display resolution.
#pragma once

#include <cstddef>

struct OGLIcons;

enum ToolSymbol {
  kToolPlay,
  kToolPlayBackwards,
  kToolStop,
  kToolStepForward,
  kToolStepBack,
  kToolZoomIn,
  kToolZoomOut,
  kToolZoomFit,
  kToolPan,
  kToolGamma,
  kToolExposure,
  kToolMaskOpacity,
  kToolOrbit,
  kToolLock,
  kToolTracker,
  kToolCrosshair,
  kToolSymbolCount
};

enum ToolLook { kToolNormal, kToolHot, kToolChecked, kToolDisabled, kToolLookCount };

// Cell of the double-resolution strip; the single one has half of it.
constexpr int kToolIconCell = 64;

// The icon number of a symbol in a look.
constexpr int ToolIcon(ToolSymbol symbol, ToolLook look) {
  return static_cast<int>(look) * static_cast<int>(kToolSymbolCount) + static_cast<int>(symbol);
}

// The two 32-bit BMP file images of the strip (made by qm_iconsheet).
void ToolIconStrips(const unsigned char** strip2x, size_t* size2x, const unsigned char** strip1x,
                    size_t* size1x);
// Loads the strip into icons (the OpenGL context current): icons drawn at
// half the double-resolution cell, hot spot at their centre.
void LoadToolIcons(OGLIcons* icons);
