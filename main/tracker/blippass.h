// One detection pass of the blip search: the spots of one size on one
// frame. The frame is smoothed at that size; local extrema that stand out
// from a ring around them and have a peak-like shape become candidates;
// the strongest, as many as the density asks for, are appended to the
// frame's list, and in a second (small-size) pass they replace existing
// (big) blips within the suppression radius.
#pragma once

#include <cstdint>

#include "core/base/tab.h"
#include "scene/types/datatypes.h"
#include "tracker/blipfilt.h"
#include "tracker/blipgrid.h"

class QilI;
class Scene;

// What one pool thread reuses from frame to frame.
struct BlipThreadBuffers {
  BlipImage* frame = nullptr;
  BlipFilterCache big, small;
  BlipGridStorage grid;
  Tab<Blip> candidates;
};
void FreeBlipThreadBuffers(BlipThreadBuffers* buffers);

struct BlipPassSpec {
  uint16_t typeBits = 0;  // 0x4000 for the big-size pass, 0 for the small one
  double density = 0;     // blips per pixel
  float radius = 0;       // suppression radius, normalised units (with a grid)
  int size = 3;           // pixels; even sizes act as the next odd one
  int polarity = 0;       // > 0 bright spots only, < 0 dark only, 0 both
};

// The amplitude a candidate needs so that about `target` of the counted
// ones stay: 64 x the first bucket (from the top) where the running count
// reaches the target, 256 when that bucket is 3 or below or none does.
int BlipThreshold(const int32_t* histogram384, int64_t target);
// The buckets of a pass's amplitude histogram, 64 levels each.
inline constexpr int kBlipBuckets = 384;

// Replaces the frame's list (7, shot, frame) by its existing blips that no
// new blip suppresses, then the new blips at or above the threshold in
// scan order. With a grid, the existing blips are added to it first. A
// size that leaves nothing of the frame changes nothing (one log line).
void SearchBlipPass(QilI* scene, int shot, int frame, const BlipImage* image, const BlipPassSpec& spec,
                    BlipGrid* grid, BlipFilterCache* cache, BlipThreadBuffers* buffers);

// The pass in parts, for a frame whose rows several threads scan at once:
// SearchBlipPass is ReadPassBlips, ScanBlipRows over every row and then
// EndBlipPass, and gives the same blips when the rows come in bands
// scanned apart and put together in row order.

// The smoothing sizes of the pass on the shot: sx across, sy down (odd, 3
// or more).
void BlipPassSizes(Scene* db, int shot, const BlipPassSpec& spec, int* sx, int* sy);
// False (one log line) when the pass's sizes leave nothing of the frame;
// the cache gets the pass's taps.
bool BlipPassFits(Scene* db, int shot, const BlipImage* image, const BlipPassSpec& spec, BlipFilterCache* cache);
// The rows the pass scans on a frame of h rows: [first, end).
void BlipScanRows(Scene* db, int shot, const BlipPassSpec& spec, int h, int* first, int* end);
// The candidates of the scan's rows in [y0, y1), in scan order, appended
// to `out` and counted in `histogram` (kBlipBuckets buckets). False, with
// nothing appended and no log line, when the pass does not fit the frame.
bool ScanBlipRows(Scene* db, int shot, const BlipImage* image, const BlipPassSpec& spec, int y0, int y1,
                  BlipFilterCache* cache, Tab<Blip>* out, int32_t* histogram);
// The frame's blips into `cand` (emptied first, room reserved for about
// `room` more); their count.
int ReadPassBlips(Scene* db, int shot, int frame, Tab<Blip>* cand, int room);
// Replaces the frame's list as SearchBlipPass does from `cand`: its first
// `existing` are the frame's blips, the rest the scan's candidates in scan
// order, counted in `histogram`.
void EndBlipPass(QilI* scene, int shot, int frame, const BlipImage* image, const BlipPassSpec& spec, BlipGrid* grid,
                 Tab<Blip>* cand, int existing, int32_t* histogram);
