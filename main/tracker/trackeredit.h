// The actions that edit the selected 2-D trackers of the active object at
// the current frame: enable, direction, lock, zero weight, exact keys, keys,
// truncation, offsets, hand animation, nudges and stepping to the previous
// or next tracker. Each runs in one undo step with its label and re-tracks
// every changed tracker into the current frame, so its record shows the
// change at once. Main thread only.
#pragma once

class QilI;

// Carries out action `id` when it is one of these (true), else false.
// `fromKey` is 1 when a key sent it: a mirrored panel check button has not
// flipped yet.
bool DoTrackerEditAction(QilI* scene, int id, int fromKey);

// Shows the play direction that a change of the trackers' direction set
// (the play bar's buttons, a floor above); start-up installs it, null does
// nothing.
extern void (*ThePlayDirectionShown)(QilI* scene);

// Whether selected tracker t has a key of its own at frame f, as the key
// search steps from key to key: offset keys alone in Edit Offset mode;
// otherwise search and pattern size keys, hand keys and offset changes.
bool TrackerHasKeyAt(QilI* scene, int t, int f);

// Selects the next (or previous) tracker of the active object in display
// order, wrapping round; with nothing selected, the first.
void SelectAdjacentTracker(QilI* scene, bool next, int sortMode);

// Nudges in steps of twice the nudge distance (in pixels): positions (or
// offsets, in Edit Offset mode), pattern sizes and search sizes. A run of
// nudges of one kind is one undo step.
void NudgeTrackers(QilI* scene, double dx, double dy);
void NudgeTrackerSizes(QilI* scene, double dw, double dh);
void NudgeTrackerSearch(QilI* scene, double dw, double dh);
