// What the movable toolbars of a perspective view show pressed, and in which
// colour the creation-object buttons are drawn: made for one refresh.
#pragma once

#include <cstdint>

#include "ui/oglmovable.h"

class Perspect;

class PerspViewOracle : public OGLMovableOracle {
 public:
  PerspViewOracle(Perspect* view, int32_t buttonColour) : view(view), buttonColour(buttonColour) {}
  // Bit 0: `pressed` written; bit 1: `colour` written; 0: not the view's command.
  int GetCommandState(int command, int32_t* pressed, int32_t* colour, float* extra) override;

  Perspect* view;
  int32_t buttonColour;
};
