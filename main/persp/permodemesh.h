// The edit-mesh vertex modes: "Move Vertices" picks and slides the selected
// vertices in the construction grid's plane (or along its normal), "Add
// vertices" puts new vertices where the cursor meets the grid and can close
// them into triangles facing the camera. Both refuse the press while the
// scene has no edit mesh.
#pragma once

#include "persp/permode.h"

class MoveMshPMode : public PerspectMode {
 public:
  const char* GetName() override { return "Move Vertices"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }

 private:
  int mesh = -1;
  int selectFlag = 1;
};

class AddVertPMode : public PerspectMode {
 public:
  const char* GetName() override { return "Add vertices"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }

  // The colour a new vertex of a coloured mesh gets.
  static constexpr int kNewVertexColor = static_cast<int>(0xff0080ffu);

 private:
  int lastY = 0;
  int mesh = -1;
  double depth = 0;  // along the grid normal, world units
};
