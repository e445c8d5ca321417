// In-plane mask editing in the camera view, through the planar overlay:
// drawing a new mask one click per vertex while the Options panel's Create
// button is pressed, moving a vertex or a whole mask, Shift-dragging an
// outline to insert a vertex, a double click to switch a vertex between
// sharp and smooth, Shift right-clicks to delete; and the Options panel's
// mask buttons. Every change is one undo step. Main thread only.
#pragma once

#include "core/base/win32.h"

class CamView;
class QilI;

// Drag modes of the mask editing (in the planar drag state).
enum : int {
  kPlanarMaskDraw = 301,
  kPlanarMaskVertex = 302,
  kPlanarMaskWhole = 303,
  kPlanarMaskInserted = 304,
};
inline bool IsPlanarMaskMode(int mode) { return mode >= kPlanarMaskDraw && mode <= kPlanarMaskInserted; }

// A mouse message that may start mask editing: a press, double click or
// right click on a mask part of the selected planar tracker (the hit
// test's code, the vertex or piece within the mask, the mask's first
// vertex), or a press on nothing (code 0) that starts a new mask. 1 when
// handled.
int PlanarMaskMouse(QilI* scene, CamView* view, UINT msg, WPARAM wParam, POINT pt, int code, int element, int mask);
// A mouse message while a mask drag is under way; the overlay's return.
int PlanarMaskDrag(QilI* scene, CamView* view, UINT msg, WPARAM wParam, POINT pt);
// The Options panel's mask buttons (Delete, Move IPM Up and Down, +/-,
// Circle); false for any other control.
bool PlanarMaskCommand(QilI* scene, int id);
