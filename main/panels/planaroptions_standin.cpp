/*
 * Mask mouse messages go unhandled here, and the More button does nothing.
 */
#include "panels/planaroptions_standin.h"

int PlanarMaskMouse(QilI*, HWND, CamView*, UINT, WPARAM, POINT, int, int, int) { return 0; }

void PlanarMoreButton(QilI*, HWND, bool) {}
