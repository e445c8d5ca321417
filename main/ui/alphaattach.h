// A shot's separate alpha: the user picks one image of an alpha sequence
// beside the shot's colour images; the shot keeps its name (field 123, one
// undo step) and opens again, so its frames take their alpha from it.
#pragma once

#include "core/base/win32.h"

class QilI;

// False when the chooser was cancelled or the shot does not exist.
bool AttachAlphaSequence(QilI* scene, HWND owner, int shot);
