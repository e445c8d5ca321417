// Shared by the time bar's window and its painter.
#pragma once

#include "core/base/win32.h"

class QilI;

// The back buffer of the client size, made again after a resize.
void MakeTimeBarBackBuffer(HWND hwnd, QilI* scene);
void FreeTimeBarBackBuffer(QilI* scene);
// WM_PAINT: draws the bar, through the back buffer when double buffering.
void PaintTimeBar(HWND hwnd, QilI* scene);
