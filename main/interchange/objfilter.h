// The path and distance filters of cameras and moving objects, run by the
// object script methods and the solver panel: each chosen value of the
// per-frame path, and the distance from the camera, is smoothed by the
// object's animated filter frequency and strength (FilterSeries), written
// back as keys and the path re-derived from them. Main thread, inside a
// scene change.
#pragma once

class QilI;

// Path choice: 0 the solved path, 1 the seed path. first and last -1 are
// the object's shot's start and stop. The filter mode (object field 54)
// picks the values: bit c for value c of the key (x, y, z, tilt, pan,
// roll), bit 7 the distance. An object without a solved path reads and
// writes its seed path whatever was chosen. Every frame with data becomes a
// key; a frame without repeats the last one with data to its neighbours.
// Ends with FilterObjDistance when bit 7 is set.
void FilterObjPath(QilI* scene, int object, int which, int first, int last);
// Only with bit 7 of the filter mode: the distance of every frame from the
// object's camera (a camera's from the origin), read from the solved path
// else the seed, smoothed, and each position moved along its direction to
// it, keyed into the chosen path; for the seed path the distance
// constraint (field 53) is keyed too. A frame at distance 0 stays.
void FilterObjDistance(QilI* scene, int object, int which, int first, int last);
// Only with bit 6 of the filter mode: the object's field of view over the
// same run, smoothed by the same channels into the seed (which 1) or the
// solved field of view, every frame keyed and the frames between re-derived.
void FilterObjectFOV(QilI* scene, int object, int which, int first, int last);
