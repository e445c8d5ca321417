// Imports of 3-D points from text files: extra helper points, and seed
// positions of trackers found by name (or created).
#pragma once

#include <string>

#include "scene/types/datatypes.h"

class QilI;

// Each run inside the caller's hold and returns what it has to say of the
// file, for the caller to show once the hold is closed (empty when
// nothing); each note also goes to the error log. A file that is missing
// does nothing and says nothing; one that is no regular file (a FIFO: never
// waited on) or is UTF-16 text does nothing and is said. Lines that do not
// parse are skipped. A line past 259 characters is read as its first 259
// when they end in its name (x y z name), and skipped when its coordinates
// run past them; a line holding a NUL is skipped; each kind is said once
// for the file, by line numbers. Coordinates are in the scene's axis mode
// (scene setting 4) and stored Z up.
std::string ImportExtraPoints(QilI* scene, const char* path);
std::string ImportTrackerLocations(QilI* scene, const char* path);

// A file point in axis mode 0 (Z up), 1 (Y up) or 2 (Y up, left-handed) as
// the scene stores it.
Vector ScenePointFromFile(int axisMode, double x, double y, double z);

// One points-file line: false when it is skipped. `name` (at least 260
// bytes) is empty when the line gives none. `nameLast` (may be null) tells
// whether the name is the line's tail after its coordinates (x y z name).
bool ParsePointsLine(const char* line, Vector* filePoint, char* name, bool* nameLast = nullptr);
// One tracker-location line: false when it is skipped.
bool ParseLocationLine(const char* line, Vector* filePoint, char* name, bool* nameLast = nullptr);
