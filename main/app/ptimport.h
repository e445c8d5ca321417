// Imports of 3-D points from text files: extra helper points, and seed
// positions of trackers found by name (or created).
#pragma once

#include "scene/types/datatypes.h"

class QilI;

// Each run inside the caller's hold. A file that is missing does nothing
// and says nothing; one that is no regular file (a FIFO: never waited on)
// or is UTF-16 text does nothing and is said. Lines that do not parse are
// skipped; lines past 259 characters or holding a NUL are skipped and said
// once for the file, with their count. Coordinates are in
// the scene's axis mode (scene setting 4) and stored Z up.
void ImportExtraPoints(QilI* scene, const char* path);
void ImportTrackerLocations(QilI* scene, const char* path);

// A file point in axis mode 0 (Z up), 1 (Y up) or 2 (Y up, left-handed) as
// the scene stores it.
Vector ScenePointFromFile(int axisMode, double x, double y, double z);

// One points-file line: false when it is skipped. `name` (at least 260
// bytes) is empty when the line gives none.
bool ParsePointsLine(const char* line, Vector* filePoint, char* name);
// One tracker-location line: false when it is skipped.
bool ParseLocationLine(const char* line, Vector* filePoint, char* name);
