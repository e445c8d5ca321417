// The key frames a tracker is tracked from. "Behind" is the side the
// tracker comes from (earlier frames for a forward tracker, later ones for
// a backward tracker); "ahead" is the other side.
#pragma once

// In a list of n key frames sorted ascending: with d the last key at or
// before f and e the first at or after it (a key at f makes both f), the
// key behind is d forward and e backward, the key ahead the other one.
// Returns that frame, or -1 when it does not exist.
int NearestKeyInList(const int* keyFrames, int n, int f, bool backward, bool ahead);
