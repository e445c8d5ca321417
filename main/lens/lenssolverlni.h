// The lens file of a lens solver: its lens and output projection, the
// shot's distortion and output settings, and the radial table from
// undistorted radii of the output view to distorted radii of the shot.
#pragma once

#include "core/base/str.h"

class QmLensSolver;
class LensFileWriter;

// Fills the writer's Info, SETTINGS and DATA (the table ends before the
// first rout that is smaller than the one before or not finite).
void FillLensSolverFile(QmLensSolver& s, LensFileWriter* w);
// Writes the file and has the calibration map cache hold it under its
// title and path; false with "Could not write <path>" in *error (the cache
// is left alone then).
bool WriteLensSolverFile(QmLensSolver& s, const char* title, const char* path, Str* error);
