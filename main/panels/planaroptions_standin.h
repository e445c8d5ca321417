// Stand-in for what the Planar Options panel and in-plane mask editing will
// give the planar panel and overlay: until they are built, a press on a
// mask part starts no drag (0: not handled) and the More button opens
// nothing.
#pragma once

#include "platform/win32.h"

class CamView;
class QilI;

// A mouse message on an in-plane mask part (the hit test's code, element
// and mask), or on nothing while the Options panel's mask Create button is
// pressed (code 0); 1 when handled.
int PlanarMaskMouse(QilI* scene, HWND panel, CamView* view, UINT msg, WPARAM wParam, POINT pt, int code, int element,
                    int mask);
// The More button (with Control: the "Planar Tracking" script bar).
void PlanarMoreButton(QilI* scene, HWND panel, bool control);
