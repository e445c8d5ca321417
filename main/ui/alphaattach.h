// A shot's separate alpha sequence: the user picks one image of it beside
// the shot's colour images, or removes the one the shot has; the shot
// keeps its name (field 123) and opens again, so its frames take their
// alpha from it. Run from the Shot menu, the image preprocessor and the
// shot settings dialog's "+Alpha".
#pragma once

#include "core/base/win32.h"

class QilI;

// A chosen image becomes the alpha sequence with keep-alpha on, as one
// step "Set separate alpha sequence"; when the shot's only roto spline is
// the default full-frame one, the user is asked whether to configure for
// auto-tracking with a binary matte (the spline ignored, two alpha levels,
// the camera's roto alpha 1), and Cancel there changes nothing. A cancelled
// chooser offers to remove an existing alpha sequence ("Clear separate
// alpha sequence"). Both changes reopen the shot on undo and redo. True
// when something changed; false for a cancel, a refusal or a shot that
// does not exist.
bool SetAlphaSequence(QilI* scene, HWND owner, int shot);
