// The tile view's layout: the per-tracker strobe and expansion bytes, the
// three layout modes, each tracker's frame list and the current-frame
// anchor, hit tests, offset ranges and the wheel. Everything here runs on
// the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "scene/nodetab.h"

class QilI;

// Scratch ids on a tracker's row: strobe phases and expansion counts.
constexpr int32_t kTileStrobeId = ('E' << 24) | ('I' << 16) | ('s' << 8) | 's';
constexpr int32_t kTileExpandId = ('E' << 24) | ('I' << 16) | ('s' << 8) | 'o';

// Per-frame flag bits of a tracker used by the tiles.
constexpr int kTileEnabled = 2, kTileTracked = 4, kTileKey = 8, kTileJump = 0x10;
constexpr int kTileKeyMask = kTileEnabled | kTileTracked | kTileKey;
inline bool IsTileKey(int flags) { return (flags & kTileKeyMask) == kTileKeyMask; }
// The position readers report a tracked frame where the tracker is
// disabled by a bit of its own (0x40); the tiles count it as tracked, not
// enabled.
inline int TileFlagsOf(int readerFlags) {
  return (readerFlags & 0x40) ? (readerFlags & ~0x40) | kTileTracked : readerFlags;
}
// Flags of tracker t at a frame as the tiles see them.
int TileFlags(QilI* scene, int t, int frame);

// One signed byte per frame; never saved or undone, shared by every view.
class VidudAScratch : public NodeScratch {
public:
  explicit VidudAScratch(int32_t id) : NodeScratch(id, 0) {}
  NodeScratch* Clone() const override;
  int64_t MemSize() const override { return static_cast<int64_t>(bytes.size()) + 8; }
  // 0 past the end.
  int Get(int frame) const;
  // Grows to frame + 512 bytes when needed; the value is clamped to a byte.
  void Set(int frame, int value);

  std::vector<int8_t> bytes;
};

// The byte of tracker t at a frame (0 without a scratch), and its writer.
int GetTileByte(QilI* scene, int32_t id, int t, int frame);
void SetTileByte(QilI* scene, int32_t id, int t, int frame, int value);

// Sizes of a view's client area and its tiles.
struct TileGeometry {
  int W = 0, H = 0;
  int tileW = 96, tileH = 96, pitchX = 108, pitchY = 108;
  int columns = 0, visibleRows = 0;
  int ScrollStart() const { return W - 12; }
};
void SetTileSizes(TileGeometry* g, int tileW, int tileH, int gutterW, int gutterH);
void SetClientSize(TileGeometry* g, int W, int H);

enum TileMode { kTileFrameGrid = 0, kTileRows = 1, kTileTrackerGrid = 2 };
int ChooseTileMode(bool forceRow, int trackers, const TileGeometry& g);

// Flags of the tracker at a frame, and its expansion byte at a key frame.
struct TileTrack {
  std::function<int(int frame)> flags;
  std::function<int(int frame)> expansion;
};
// The frames shown for one tracker (the current one alone in the tracker
// grid).
void BuildTileFrameList(const TileTrack& track, int start, int stop, int current, int mode,
                        std::vector<int>* out);
// The index of the current frame in the list, else of the last frame before
// it (0 when all are later).
int CurrentFrameSlot(const std::vector<int>& list, int current);

// Rows of content: mode 0 counts the only tracker's tiles.
int ContentRows(int mode, int trackers, int frameListLength, const TileGeometry& g);

struct TileHit {
  int trackerSlot = 0, frameSlot = 0;  // the frame slot is relative to the anchor in rows
  int px = 0, py = 0;                  // the point inside the tile
};
TileHit HitTestTiles(int mode, const TileGeometry& g, int xOffset, int yOffset, int x, int y);

// The corrections made at the start of each paint.
void KeepOffsetsInRange(int mode, const TileGeometry& g, int contentHeight, int* xOffset, int* yOffset);
int ClampYOffset(int yOffset, int contentHeight, const TileGeometry& g);

// Whole notches of a wheel delta; the remainder carries over between calls.
int TakeWheelSteps(int delta);
void ResetWheelRemainder();
