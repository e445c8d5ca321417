// The Auto-place action: the active object's camera placed over the live
// scene, inside the action's undo hold.
#pragma once

class QilI;

// selectedOnly: only selected trackers may lie on the ground plane (Shift).
void AutoPlaceActiveObject(QilI* scene, int selectedOnly);
