// The stereo peel: both eyes' trails are found as in the mono peel; a left
// and a right trail whose blips are stereo partners frame after frame are
// joined into a group (which may gather several trails of one eye that
// follow one another), groups are chosen by the coverage of both eyes, and
// each chosen group becomes a tracker per eye, "Tracker<n>L" and
// "Tracker<n>R", linked as stereo opposites.
#pragma once

#include <cstdint>

class QilI;
struct PeelContext;

// Peels the pair; `left` has its context set up by the caller (scene only).
// Returns the number of groups made into trackers.
int RunStereoPeel(PeelContext* left, int leftObject, int rightObject);

// The number in a name "Tracker<digits>..." (what follows the digits does
// not matter); false when the name does not start so or the number does not
// fit an int.
bool ReadTrackerNumber(const char* name, int* number);
