// Stand-in for the roto accessor's spline deletion until roto is built: the
// spline row and its parallel control-point row go.
#pragma once

class QilI;

void DeleteRotoSpline(QilI* scene, int spline);
