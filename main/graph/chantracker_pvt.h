// What the tracker node's two files share.
#pragma once

#include "graph/chantracker.h"
#include "graph/errorcurve.h"
#include "scene/binkey.h"

class QilI;

struct TrackerValue {
  const char* name;   // ChannelName
  const char* track;  // TrackName
  const char* id;     // the Fetch record's id
  int colour;         // colour-list entry
  int range;          // range index
  int primary;        // first value of its group, -1 alone
};
extern const TrackerValue kTrackerValues[kTkChannels];

// An int field of a tracker row, 0 when the row has no such datum.
int TrackerIntField(QilI* scene, int t, int field);

// The axis-lock letters of a tracker's status: x, then y and z of the
// stored axes shown in the scene's (swapped when Y is up).
void AppendLockLetters(Str* out, int locks, bool swapYZ);

// Deletes the active object's selected trackers (wholeSelection), else the
// one tracker.
void DeleteTrackerOrSelection(QilI* scene, int t, bool wholeSelection);

// The time-bar colour entry of the tracker's outcome at the frame, -1 none.
int TrackerCompositeColor(QilI* scene, int t, int frame);

// A key cursor bound only when the tracker has the list.
struct TrackerKeyChan {
  GenKeyChan chan;
  bool ok = false;
  bool Bind(QilI* scene, int dims, int t, int field);
};
