/*
 * Decides which trackers and frames get tiles, where the tiles lie and which one is under the
 * mouse, and keeps the expansion byte of each tracker and frame as scratch data on the scene.
 * SetTileSizes must come first, since the client size, the mode and the hit test all divide by its
 * pitches. BuildTileFrameList turns key flags and expansion bytes into a rising list of frames,
 * and the frame slots of the other functions index that list. Hit tests and row counts need the
 * same mode the list was built with.
 */
#include "tracker/vidudalayout.h"

#include <algorithm>
#include <cmath>

#include "scene/types/fields.h"
#include "scene/qili.h"

NodeScratch* VidudAScratch::Clone() const {
  auto* copy = new VidudAScratch(id);
  copy->value = value;
  copy->bytes = bytes;
  return copy;
}

int VidudAScratch::Get(int frame) const {
  // A frame never set reads as 0, which is a closed run.
  if (frame < 0 || frame >= static_cast<int>(bytes.size())) return 0;
  return bytes[static_cast<size_t>(frame)];
}

void VidudAScratch::Set(int frame, int value) {
  if (frame < 0) return;
  // Grows 512 frames past the one needed, so that setting frames in turn does not resize each
  // time.
  if (frame >= static_cast<int>(bytes.size())) bytes.resize(static_cast<size_t>(frame) + 512, 0);
  // Limited to a signed byte, so 200 is kept as 127 and then means the whole run.
  bytes[static_cast<size_t>(frame)] = static_cast<int8_t>(std::clamp(value, -128, 127));
}

int GetTileByte(QilI* scene, int32_t id, int t, int frame) {
  auto* s = static_cast<VidudAScratch*>(scene->FindScratch(id, A_TRACKER, t));
  return s ? s->Get(frame) : 0;
}

void SetTileByte(QilI* scene, int32_t id, int t, int frame, int value) {
  auto* s = static_cast<VidudAScratch*>(scene->FindScratch(id, A_TRACKER, t));
  // The scratch is made on the first write; reading never adds one.
  if (!s) s = static_cast<VidudAScratch*>(scene->AddScratch(new VidudAScratch(id), A_TRACKER, t));
  if (s) s->Set(frame, value);
}

void SetTileSizes(TileGeometry* g, int tileW, int tileH, int gutterW, int gutterH) {
  g->tileW = tileW;
  g->tileH = tileH;
  g->pitchX = tileW + gutterW;
  g->pitchY = tileH + gutterH;
  // The column and row counts depend on the pitches just changed.
  SetClientSize(g, g->W, g->H);
}

void SetClientSize(TileGeometry* g, int W, int H) {
  g->W = W;
  g->H = H;
  // 12 pixels are kept for the scroll bar: W = 512 at pitch 100 gives 5 columns. Partly visible
  // rows count, so H = 250 gives 3.
  g->columns = std::max(0, (W - 12) / g->pitchX);
  g->visibleRows = (H + g->pitchY - 1) / g->pitchY;
}

int ChooseTileMode(bool forceRow, int trackers, const TileGeometry& g) {
  if (forceRow) return kTileRows;
  if (trackers < 2) return kTileFrameGrid;
  // Rows are used when every tracker's row fits whole: H = 250 at pitch 100 holds 2, so a third
  // tracker switches to the grid.
  return g.H / g.pitchY < trackers ? kTileTrackerGrid : kTileRows;
}

namespace {

// Appends up to `count` tracked non-key frames after `from` (untracked ones
// skipped), stopping at a key or the stop; the last frame examined.
int AppendExpansion(const TileTrack& track, int from, int stop, int count, std::vector<int>* out) {
  int f = from;
  int taken = 0;
  while (f + 1 <= stop && taken < count) {
    int flags = track.flags(f + 1);
    // The key is not consumed, so the caller's loop meets it next and lists it.
    if (IsTileKey(flags)) break;
    ++f;
    if (flags & kTileTracked) {
      out->push_back(f);
      ++taken;
    }
  }
  return f;
}

}  // namespace

void BuildTileFrameList(const TileTrack& track, int start, int stop, int current, int mode,
                        std::vector<int>* out) {
  out->clear();
  if (mode == kTileTrackerGrid) {
    out->push_back(current);
    return;
  }
  for (int f = start; f <= stop; ++f) {
    int flags = track.flags(f);
    if (!IsTileKey(flags)) {
      // The current frame is listed even inside a closed run.
      if (f == current && (flags & kTileTracked)) out->push_back(f);
      continue;
    }
    out->push_back(f);
    int e = track.expansion(f);
    if (e >= 127) e = stop - start + 1;  // every tracked frame up to the next key
    // Going on from the last frame examined keeps the list rising and free of duplicates. Key 10
    // with expansion 2, 11 untracked and 12 to 14 tracked lists 10, 12, 13 and resumes at 14.
    if (e > 0) f = AppendExpansion(track, f, stop, e, out);
  }
}

int CurrentFrameSlot(const std::vector<int>& list, int current) {
  // Finds the last listed frame not after `current`: in 10, 20, 30, frame 25 gives slot 1. An
  // empty list or an earlier frame gives 0.
  auto it = std::upper_bound(list.begin(), list.end(), current);
  if (it == list.begin()) return 0;
  return static_cast<int>(it - list.begin()) - 1;
}

int ContentRows(int mode, int trackers, int frameListLength, const TileGeometry& g) {
  // A window too narrow for one column must not divide by zero.
  int columns = std::max(1, g.columns);
  switch (mode) {
    case kTileFrameGrid:
      return trackers == 0 ? 0 : (frameListLength + columns - 1) / columns;
    case kTileRows:
      return trackers;
    default:
      return (trackers + columns - 1) / columns;
  }
}

TileHit HitTestTiles(int mode, const TileGeometry& g, int xOffset, int yOffset, int x, int y) {
  TileHit hit;
  int d = mode == kTileRows ? xOffset : 0;
  int row = (y + yOffset) / g.pitchY;
  // Rounding down puts points left of the first tile in column -1 rather than 0: x - d = -30 at
  // pitch 100 gives column -1 and px 70. Slots are not checked against the number of tiles, and px
  // and py can lie in the gutter.
  int column = static_cast<int>(std::floor(static_cast<double>(x - d) / g.pitchX));
  hit.px = x - d - column * g.pitchX;
  hit.py = (y + yOffset) % g.pitchY;
  switch (mode) {
    case kTileFrameGrid:
      hit.trackerSlot = 0;
      hit.frameSlot = column + row * g.columns;
      break;
    case kTileRows:
      hit.trackerSlot = row;
      hit.frameSlot = column;
      break;
    default:
      hit.trackerSlot = column + row * g.columns;
      hit.frameSlot = 0;
      break;
  }
  return hit;
}

int ClampYOffset(int yOffset, int contentHeight, const TileGeometry& g) {
  return std::clamp(yOffset, 0, std::max(0, contentHeight - g.H));
}

void KeepOffsetsInRange(int mode, const TileGeometry& g, int contentHeight, int* xOffset, int* yOffset) {
  // Unlike ClampYOffset, an offset out of range goes back to 0, not to the nearest limit. Sideways
  // scrolling exists in row mode alone.
  if (*xOffset < 0 || mode != kTileRows || *xOffset > (g.columns - 1) * g.pitchX) *xOffset = 0;
  if (*yOffset < 0 || *yOffset > std::max(0, contentHeight - g.H)) *yOffset = 0;
}

namespace {
int gWheelRemainder = 0;
}

int TakeWheelSteps(int delta) {
  int total = gWheelRemainder + delta;
  // The rest keeps its sign and waits for the next call: three deltas of 50 give 0, 0 and 1 step,
  // with 30 left over.
  gWheelRemainder = total % 120;
  return total / 120;
}

void ResetWheelRemainder() { gWheelRemainder = 0; }

int TileFlags(QilI* scene, int t, int frame) { return TileFlagsOf(scene->GetKeyFlags(t, frame)); }
