// Helpers of the tracker operations (the operations themselves are
// TrackerAccess members, trackeraxs.h).
#pragma once

// Reads an automatic tracker name, "Tracker" followed by a number as a %d
// conversion would read it; false when the name has no number or the
// number does not fit below INT_MAX (so one more still fits an int).
bool ReadAutoTrackerNumber(const char* name, int* out);

class ImgBuffer;

// The weighted mean colour of the pixel box [x0, x1] x [y0, y1] of an
// image: weight cos(r·π/2) with r the distance from the box centre, 1 at
// half the box plus one pixel, so corner pixels at r ≥ 1 weigh 0. 1 when
// measured, 0 for an empty box.
int AverageBoxColor(ImgBuffer* image, int x0, int x1, int y0, int y1, double rgb[3]);

class QilI;

// The "Combine trackers" command: CombineSelected inside an undo hold,
// accepted as "Combine trackers" on 1, else cancelled (which also removes
// a partly built tracker) with a message box saying why. Returns the
// result of CombineSelected.
int CombineSelectedCommand(QilI* scene);
// The message of a CombineSelected refusal.
const char* CombineRefusalText(int result);
