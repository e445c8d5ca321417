// Spinal editing: while the user drags the selected camera or object, a
// seed or lock-point tracker, a field of view or the spinal weight, each
// mouse position becomes a soft lock (or a lock target) at the current frame
// and a live solve, made once per drag, re-aligns or re-solves the whole
// path for a limited time. The mode (Off, Align, Solve) and the settings
// sit in the Spinal Editing Controls panel (spinalpanel.cpp).
//
// Callers open an undoable change before SpinalBegin and close it after
// SpinalRelease; everything a drag changes lies inside it. Main thread only.
#pragma once

#include "scene/objaxs.h"

class QilI;

// What the drag edits (SpinalBegin's kind).
enum SpinalKind : int {
  kSpinalMove = 1,
  kSpinalRotate = 2,
  kSpinalWeight = 3,
  kSpinalFov = 4,      // the lens panel's field of view or focal length
  kSpinalSeedFov = 5,  // the solver panel's seed field of view
  kSpinalTracker = 6,  // a seed or lock-point tracker is the selection
};

// Spinal modes (QilI::ui.spinalMode).
enum : int { kSpinalOff = 0, kSpinalAlign = 1, kSpinalSolve = 2 };

// Checks the conditions and builds the live solve: 1 when spinal editing
// runs for this drag, 0 when not (a refusal's reason goes to the panel).
int SpinalBegin(QilI* scene, int kind);
// One live update; 0 without a live solve.
int SpinalDrag(QilI* scene);
// The final solve (Solve mode, release time not 0), the extras and the end
// of the live solve; 0 without one.
int SpinalRelease(QilI* scene);
// Drops the live solve without a final solve; 0 without one.
int SpinalCancel(QilI* scene);
// Pushes the edit of the current drag kind into the scene and, while it
// exists, into the live solve.
void SpinalSync(QilI* scene);
// Makes the scene's solution the live solve's starting point again.
void SpinalRefresh(QilI* scene);
// The solve status, into the panel when it is open.
void SpinalReport(QilI* scene, int iterations, int converged);
// Sets the soft-lock bits at exactly one frame: nothing when the frame
// already holds any of them, else they are keyed at the frame and the frame
// after (up to the last frame) gets back what it had.
void SpinalLockAtFrame(QilI* scene, ObjRef obj, int frame, int bits, int lastFrame);

// Whether a live solve exists, and the kind of the drag it serves.
bool SpinalLive(QilI* scene);
int SpinalDragKind(QilI* scene);
