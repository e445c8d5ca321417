// The entry of GeoH tracking: which GeoH hierarchies of the current shot are
// tracked at a frame, and the tracking of one object with the objects
// solved with it and those below it. Everything is written into the scene
// inside the caller's hold; nothing is reported to the user here (a failed
// frame asks playback to stop). Main thread.
#pragma once

#include <vector>

class QilI;
class JeoNode;

// The direction argument that stands for the scene's GeoH tracking
// direction (scene field 82).
constexpr int kGeoHSceneDirection = -99;

// Every GeoH hierarchy of the current shot at the frame, unless direction
// (0 forward, else backward) differs from the scene's; one statistics batch
// "TrackGeoH". A failure while playback runs sets its state to 2.
void TrackGeoH(QilI* scene, int frame, int direction);
// The objects TrackGeoH tracks, in order: for each GeoH object of the shot
// in GeoHTrack mode and not done whose GeoH parent is not one too, the
// highest object reached while each affects its parent. An entry never
// lies below another: one below a new entry is dropped.
std::vector<int> GeoHTrackList(QilI* scene, int frame);
// 1 when the object, its group and the groups below it were tracked at the
// frame; 0 when it is not a GeoHTrack object, is done, or a solve failed.
// reinterpolate re-derives solved paths after each pose key.
int TrackGeoHFrame(QilI* scene, int objRow, int frame, int direction, int reinterpolate);
// The tracking tree of the object's whole hierarchy into *root (the
// caller deletes it) and the object's node; both null when the root
// cannot be built.
JeoNode* BuildGeoHTrack(QilI* scene, int objRow, JeoNode** root);
