// What a tile view shows: the selected trackers of the current object (or
// their stereo opposites), the shot they are shown on with its frame range,
// and the layout mode.
#pragma once

#include <vector>

#include "tracker/vidudalayout.h"

class QilI;

enum TileStereo { kTileStereoNone = 0, kTileStereoSpouses = 1, kTileStereoLefts = 2, kTileStereoRights = 3 };

struct TileShow {
  std::vector<int> trackers;
  int shot = -1;
  int start = 0, stop = 0;
  int uiOffset = 0;
  int mode = kTileFrameGrid;
};

void BuildTileShow(QilI* scene, int stereoMode, bool forceRow, const TileGeometry& g, TileShow* out);
// The frame list of one shown tracker, read from the scene.
void BuildTrackerFrames(QilI* scene, const TileShow& show, int t, std::vector<int>* out);
// The content height in pixels.
int TileContentHeight(QilI* scene, const TileShow& show, const TileGeometry& g);
// A wheel delta over the view: scrolls when `scroll` (Alt down or the
// mouse at the scroll bar), else steps the current frame within the shot.
// Returns whether the frame changed.
bool TileWheel(QilI* scene, const TileShow& show, const TileGeometry& g, int delta, bool scroll,
               int* xOffset, int* yOffset);
