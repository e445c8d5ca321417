// Creating objects with the mouse in a 3-D view: a helper point, a flex
// clicked point by point, a primitive or built-in mesh, or a custom mesh
// read from a file. The object is made at the button press under the cursor
// and shaped over the kind's drag stages; it all happens in one hold and
// becomes one undo step ("Created mesh object", or "Created new flex").
//
// The creation kind is the scene's ui.createType (0-8 and 11-13 the
// primitives, 9 a helper point, 10 a flex, 14 + i custom mesh i), the number
// of finished stages creationClickCount; the tool keeps the pixel where the
// current stage began. The views call button down, any number of drags, then
// button up (again while it answers 0) or cancel. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;
class OCreator;

constexpr int kCreateHelper = 9;
constexpr int kCreateFlex = 10;

// The stage whose release finishes the kind: 0 for a helper point, a plane
// or a disk, 2 for a cylinder or a cone, 1 for the others; -1 for a flex,
// which only a cancel finishes.
int CreationFinalStage(int kind);

// Starts the creation of the current kind under pixel (x, y). A kind that
// cannot be made (a custom mesh no longer in the list, say, after a saved
// view state brought back an old choice) opens nothing, and the rest of the
// gesture does nothing either.
void CreationButtonDown(QilI* scene, OCreator* creator, int x, int y);
// A mouse move during the creation; keyFlags go on to the cursor wrap.
void CreationDrag(QilI* scene, OCreator* creator, WPARAM keyFlags, int x, int y);
// 1 when the creation is finished and accepted (or nothing was begun), 0
// when a further stage begins.
int CreationButtonUp(QilI* scene, OCreator* creator, WPARAM keyFlags, int x, int y);
// Ends the creation without a further stage: a flex with at least two
// fixed points is kept, anything else undone.
void CreationCancel(QilI* scene);
