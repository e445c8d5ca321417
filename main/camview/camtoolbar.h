// The camera view's movable toolbars: where their definitions come from,
// the three buttons bound to the display drag modes, and the checked states
// and texts that follow the view.
#pragma once

#include <cstdint>

#include "ui/oglmovable.h"

class CamView;

// Answers the checked state of the view's commands for its buttons.
class CamViewOracle : public OGLMovableOracle {
public:
  explicit CamViewOracle(CamView* v) : view(v) {}
  int GetCommandState(int id, int32_t* checked, int32_t* colour, float* alpha) override;

private:
  CamView* view;
};

// Builds the view's bars from "Camera View Toolbars" of the scene's
// current presets, else from the file "camtool14.xml" (the user folder's,
// else the support folder's), and binds the Gamma, Expose and RotoMask
// buttons to the view's drag modes. Replaces bars the view already has.
void CreateCamViewToolbars(CamView* view);
// Checked states of every visible bar's buttons, and the texts of the
// three display buttons: "Gamma" or "y=%.3lf", "Expose" or "x=%.3lf",
// "RotoMask" or "a=%.1lf%%".
void UpdateCamViewToolbarTexts(CamView* view);
void FreeCamViewToolbars(CamView* view);

// The toolbar commands: 40377 saves the scene's bars as the user's
// defaults, 40660 restores them from the defaults, 40658 (after asking)
// from the factory set; each is one preset-store change. False for other
// ids.
bool CamViewToolbarCommand(CamView* view, int id);
