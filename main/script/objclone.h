// Copies of a camera's or moving object's row for scripts: the row with its
// paths, lens and settings, its trackers, and with children its GeoH
// children below it, each under a new unique id and a name not in use.
// Inside the caller's open change.
#pragma once

class QilI;

// The new row of the copy; -1 for a row outside the objects table.
int CloneObject(QilI* scene, int row, bool withChildren);
