// Editing on the tile view's tiles: the animated expansion steps, the key
// toggle of Shift and the right button, the drag step with its slow
// Control mode, and the tooltip text.
#pragma once

#include <string>
#include <vector>

#include "tracker/dragstep.h"
#include "tracker/vidudalayout.h"

class QilI;

// The end of the run that follows key frame `from`: the walk goes on over
// tracked (and, unless locked, enabled) non-key frames; a key or the stop
// ends it on itself, any other frame before itself.
int TileRunEnd(QilI* scene, int t, int from, int stop);

// The expansion bytes an animated toggle passes through, the last one kept:
// opening goes to 127, closing to 0 (halves round to even).
std::vector<int> ExpansionSteps(int run, bool open);
// "Close all on this frame": a run below 4 counts as 1, and no 120 limit.
std::vector<int> CloseOnFrameSteps(int run);

// Shift and the right button on a tile: removes the hand key at f, else
// keys the tracked position there; re-tracks the frame. False when nothing
// changed (an untracked frame without a key).
bool ToggleTileKey(QilI* scene, int t, int f);

// The position a drag puts the tracker at. With Control held the drag goes
// at kTileSlowSpeed from the moment it is pressed, without a jump.
constexpr double kTileSlowSpeed = kSlowDragSpeed;
struct TileDrag : SlowDrag {
  double start[2] = {0, 0};  // the tracker's position at the press
  double units[2] = {0, 0};  // normalised units per tile pixel
  int downX = 0, downY = 0;
};
void TileDragPosition(TileDrag* drag, bool slow, int x, int y, double out[2]);

// A shot's image size; 0 x 0 while it has no images.
void TileShotSize(QilI* scene, int shot, int* width, int* height);
// The distance in pixels of a w-wide image between t's tracked position at
// f (offset included) and its solved projection; false without either.
bool TilePixelError(QilI* scene, int t, int f, int width, double aspect, double* out);
// The name a tile shows: in parentheses when the tracker is locked.
std::string TileNameText(QilI* scene, int t);
// The tooltip of tracker t's tile at frame f.
std::string BuildTileTipText(QilI* scene, int t, int f, int start, int stop);

// Where t's offset mark lies in a tile of tw x th at f (tile pixels); false
// unless its offset is active there.
bool TileOffsetMark(QilI* scene, int t, int f, int tileW, int tileH, int* X, int* Y);
// Whether a point inside the tile lies on one of the mark's four arms.
bool NearOffsetArm(int X, int Y, int x, int y);
