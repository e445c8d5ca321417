// Reading the blips of a frame (scene table 7: row = shot, child = frame, a
// list of Blip records). A shot or frame the detector has not reached has
// no row or no list: it reads as no blips, never as a bad path.
#pragma once

#include <vector>

#include "scene/types/datatypes.h"

class Scene;

// Whether frame f of the shot holds a blip list.
bool BlipFrameHasList(Scene* db, int shot, int frame);
// Number of blips of frame f of the shot: 0 when the row or the frame has
// no list.
int BlipCount(Scene* db, int shot, int frame);
// Blip i of the frame; the default element (type 0xFFFF) past the end or
// for a frame without a list.
Blip ReadBlip(Scene* db, int shot, int frame, int i);
// Every blip of the frame into *out (BlipCount of them), with one walk of
// the scene for the whole list instead of one per blip.
void ReadFrameBlips(Scene* db, int shot, int frame, std::vector<Blip>* out);
// The frame's blips in place, their count in *count; null (count 0) when
// the frame has none or its list does not hold blip records. Writes through
// it record no undo; it lasts until the frame's list is replaced.
Blip* FrameBlipArray(Scene* db, int shot, int frame, int* count);
