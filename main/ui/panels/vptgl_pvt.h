// What the viewport's OpenGL frame and its tracker markers share: colours,
// the rounded projection, lines and text in client pixels (pixel centres on
// whole coordinates).
#pragma once

#include "core/base/win32.h"

class Viewport;

// The current colour from preference colour n, or from a 0x00BBGGRR word.
void VglColour(int prefColour);
void VglWord(COLORREF colour);
// A world point's pixel: ⌊W/2⌋ + round(zoom·(h − cx)), ⌊H/2⌋ + round(zoom·(cy
// − v)), rounding half to even; coordinates far off screen are held at
// ±10⁹.
POINT VglProject(const Viewport* view, const double p[3]);
// Lines between pairs of points (a, b, a, b, ...).
void VglLines(const POINT* pairs, int count);
// The X marker, 4 pixels each way, of helper points and trackers.
void VglCross(POINT c);
// Text extent (left, top, right, bottom) about the pen on its base line,
// and text drawn with its base line at y; nothing without a font.
void VglMeasure(Viewport* view, const char* text, double extent[4]);
void VglText(Viewport* view, const char* text, double x, double baseline);
// The tracker line width preference the view uses ("Tracker line width",
// or the alternate one).
int VglTrackerLineWidth(const Viewport* view);
