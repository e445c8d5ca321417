// Stands in for the roto-spline test of an image point until the spline
// picking of the roto panels is built: which object's splines hold the
// point of the shot at the frame.
#pragma once

class QilI;

// The object row whose splines hold (u, v); -1 for none, -2 while the test
// is not built (always, here).
int RotoObjectAtPoint(QilI* scene, int shot, int frame, double u, double v);
