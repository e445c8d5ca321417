// What the spline and vertex objects share.
#pragma once

class QilI;
class Tamsel;
class TmsRef;

// A point of the spline's image coordinates as scripts see it: the
// horizontal coordinate divided by the aspect of the spline's shot.
TmsRef* SplineScriptPoint(Tamsel* interp, QilI* db, int spline, double u, double v, int at);
