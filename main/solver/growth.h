// Incremental growth of a solution (Crank::Grow): passes that add the frames
// whose pose enough solved trackers now give, then the trackers that enough
// posed frames now place, then links to trackers solved on other objects,
// re-optimising after each kind of addition. Requirements start strict
// (level 0) and relax (levels 1 and 2) only while nothing can be added;
// any addition returns to level 0. Stereo pairs are rescaled to their
// stereo distance once both eyes have frames, and world sizes follow the
// solution (solver/worldscale.h). Solver thread only.
#pragma once

#include "core/base/str.h"

struct Crank;
struct CrankObject;

// The requirements of strictness level L (0, 1, 2).
struct GrowNeeds {
  static int Frame(int L, bool fewer) { return fewer ? 4 - L : 8 - 2 * L; }  // trackers per frame
  static int NearPoint(int L) { return L == 0 ? 12 : L == 1 ? 6 : 2; }     // posed frames
  static int FarPoint(int L) { return L == 0 ? 5 : L == 1 ? 3 : 1; }       // also frames to get points
};

// Walks from posed frame `seed` (-1: none) in direction dir (+1, -1) and
// gives poses to the frames that enough solved trackers see, while the
// budget lasts; returns how many it added, with the budget decreased.
int GrowThisWay(Crank* crank, CrankObject* o, int seed, int dir, int L, int hasLens, int invert,
                int* budget);
// One points sweep over the object at level L: the trackers it placed (the
// negative count when it stopped at its point budget).
int GrowMorePoints(Crank* crank, CrankObject* o, int L);
// The frame list of "Adding %d frames: %s" for one object, appended to
// `text`: "," between objects, then " " and the name, then runs of frame
// numbers (sorted, shifted by offset, consecutive by `step`) as " a-b, c".
void AppendFrameRuns(Str* text, const char* name, const int* frames, int count, int step,
                     int offset, bool first);
// Cuts a text longer than 256 characters to 256 and appends "...".
void CutFrameText(Str* text);
