// The lens grid analysis run over a scene: the grid trackers of one object
// become slots, frames with enough of them tracked become trials, the
// fusion runs on a worker thread, and the output step writes the lens into
// the shot.
#pragma once

#include <string>

#include "lens/lensgrid.h"
#include "core/base/win32.h"

// Every step of the run on the calling thread, testing the cancel flag
// between steps; 1 on success. The state's scene, options and pool are the
// caller's; the rest is filled here.
int LensGridWorker(LensGridState* st, LensGridResult* result);

// Names the object's trackers valid at the frame after their grid cells
// ("Grid<col>x<row>", the one nearest the image centre Grid0x0, or the
// user's "%d,%d" numbering, or the "GridCxR" names of an earlier run, which
// are kept). Empty on success, else the reason nothing was named.
std::string AssignGridTrackerNames(QilI* scene, int object, int frame);

// The run from the Shot menu: the scene is read and written on the calling
// thread, the fusion runs under the progress dialog (RunProgressWork) with
// its Cancel; 1 when the run finished, 0 when it failed or was cancelled.
// result->ok says the same.
int RunLensGridAnalysis(QilI* scene, HWND parent, const LensGridOptions& options, LensGridResult* result);

// ---- output (lensgridout.cpp) ----

// The largest rectangle inside (mode 0) or the box around (mode 1) the
// corrected image, {x0, y0, x1, y1} in -1..1 source coordinates.
void GetCorrectedRect(const LensGridState& st, int mode, double rect[4]);
// The two-pass padding: from the current pads (left, top, right, bottom)
// and the corrected image's box, pads that hold all of it with the padded
// width a multiple of 16 pixels.
void TwoPassPadding(int width, int height, const double rect[4], const double pads[4], double out[4]);
// Writes the preset; false with *error naming the path when it fails.
bool WriteLensGridFile(const LensGridState& st, const char* path, const char* title, std::string* error);
// Pads, rescales and stores the first trial's lens, applies the workflow,
// carries the shot's tracks into the corrected image and adds the check
// lines where the trackers now are. A preset that cannot be written ends
// it after the pads and the rescale, with the reason in st->presetError.
void ApplyLensGridOutput(LensGridState* st);
void AddGridCheckLine(LensGridState* st, const int a[2], const int b[2], int frame);
