// The entry points the view's window calls for its frame, its commands,
// picks, notes and handle drags; the replaceable ones let tests put their own
// in place.
#pragma once

#include "core/transform.h"
#include "core/base/win32.h"

class Perspect;
class QilI;
class Thing;

// The frame render: the frame (mono or stereo), its meshes with the
// handles, the time burn-in and the movable toolbars.
void RenderPerspectFrame(Perspect* view, int frame);
// The view's WM_COMMAND: Perspect::OnCommand.
void PerspectCommand(Perspect* view, int id, int code);
// The item under a client point at a pick level (0 everything, 2 handles
// only), a new item for the caller, or null: Perspect::PickThing. Tests put
// their own here.
extern Thing* (*PickPerspectThing)(Perspect* view, int x, int y, int level);
// The viewport note under a client point at the frame: its row, or -1
// (Perspect::HitTestNotes). Tests put their own here.
extern int (*HitPerspectNote)(Perspect* view, int x, int y, int frame);
// The manipulator handle under a client point: its code (both low bits set:
// an edge handle, else a move handle), or -1 (Perspect::PickHandle). Tests
// put their own here.
extern int (*HitPerspectHandle)(Perspect* view, int x, int y);
// One step of a handle drag (kind 3 move, 4 rotate, 5 scale from edge) to
// the client point, inside the drag's hold: Perspect::DragMove, DragRotate,
// DragScaleEdge. Tests put their own here.
extern void (*DragPerspectHandle)(Perspect* view, int kind, int x, int y);
