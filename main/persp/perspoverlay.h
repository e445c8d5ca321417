// Flat overlays of the scene pass in pixel coordinates (x right, y down):
// flash rings around trackers, viewport notes, the lasso outline of the
// active mode, the frame warning of a 2-D zoom or pan, and the information
// text. Each leaves the GL state as it found it (depth test on, blending
// off, line width `pixelScale`).
#pragma once

#include <string>
#include <vector>

class Perspect;

// Where a note row sits in the view at the frame: its anchor, its box (end
// exclusive) and its measured text extent (min x, min y, max x, max y).
// False when the note is not shown there (hidden, out of its frames, or of
// a shot other than the locked camera's; a note of no existing shot shows
// with every camera). Without a lock the y of a moving note is not scaled.
struct PerspNoteBox {
  int ax = 0, ay = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double extent[4] = {0, 0, 0, 0};
  std::string text;
};
bool PerspNotePlace(Perspect* view, int note, int frame, PerspNoteBox* out);

// The lasso outline as eye-space-free tangent-plane points (x, y) with the
// colour of the dash from each point to the next (1 white, 0 black):
// closed, dashes of `dash` length carried from segment to segment, the
// first dash white.
struct LassoVertex {
  double x, y;
  int white;
};
std::vector<LassoVertex> LassoDashes(const std::vector<double>& points, double dash);

// Whether tracker t gets a name label at the frame (by "Show All Tracker
// Names", "Show Supervised Names", "Show Selected Names" and the tracker
// filters), the label's point in pixels and its colour word. An unsolved
// tracker on the locked camera's shot sits at its 2-D position (no lens);
// a point behind the camera gets no label.
bool TrackerLabel(Perspect* view, int t, int frame, double* px, double* py, int* colour);

// The lines of the information text ("Perspective", the lock, the freeze
// frame, the mode, the navigation, Edit Pivots), each ended by "\n".
std::string PerspInfoText(Perspect* view, int frame);

// Steps of the scene pass, each under its own condition.
void DrawFlashRings(Perspect* view, int frame);
void DrawTrackerNames(Perspect* view, int frame);
void DrawNotes(Perspect* view, int frame);
// The lasso and the card "Add Card" is dragging out.
void DrawLassoOutline(Perspect* view);
void DrawZoomFrame(Perspect* view);
void DrawInfoText(Perspect* view, int frame);
// All of them in the pass's order.
void DrawSceneOverlays(Perspect* view, int frame);
