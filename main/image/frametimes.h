// What both movie fetchers share besides their interface: the sorted table
// of frame times, the edit rule, the frame-rate refinement, the timing side
// file and the walk over a track's samples.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/avlayer/avlasset.h"
#include "image/avlayer/avltime.h"

// The visible frame times of a movie, ascending and without duplicates, in
// chunks of 120 so that an insertion shifts entries inside one chunk and
// carries at most one entry from each full chunk into the next.
class FrameTimeTable {
 public:
  static constexpr int kChunk = 120;

  // Ignores a time already present.
  void Insert(AvlTime t);
  int Count() const { return count; }
  AvlTime At(int i) const;  // invalid outside 0..Count()-1
  void Clear();

 private:
  struct Chunk {
    AvlTime times[kChunk];
    int n = 0;
  };
  void InsertInto(size_t chunk, AvlTime t);

  std::vector<Chunk> chunks;
  int count = 0;
};

// The refined rate of frames measured over (frames - 1) intervals: 23.976
// within 0.0005; 29.97, 59.94, 119.88, 239.76 within 0.005 (in that order);
// else the nearest integer within 0.005; else r.
double SnapFrameRate(double r);

// The edit rule: without segments the time is kept. Otherwise the sample is
// visible when its middle (start + half the duration, or the start when the
// duration is invalid) lies in a segment's source range; *out is then the
// start mapped into the first such segment's target (mapped) or kept.
bool MapSampleTime(const std::vector<AvlTimeMapping>& segments, AvlTime pts, AvlTime duration,
                   bool mapTime, AvlTime* out);

// The movie path with the extension of its last component replaced by
// suffix (".avtimes", ".bvtimes"); appended when it has none.
std::string TimingFilePath(const std::string& moviePath, const char* suffix);

// Loads the side file when it belongs to the movie's current modification
// time and holds exactly the times it counts; each time goes to `add` in
// file order. False (after `add` may have been called) when not loaded.
bool ReadTimingFile(const std::string& moviePath, const char* suffix,
                    const std::function<void(AvlTime)>& add, const std::function<void()>& clear);
// Writes the side file; one that cannot be created is skipped quietly.
void WriteTimingFile(const std::string& moviePath, const char* suffix,
                     const std::vector<AvlTime>& times);

// Walks the track with a sample cursor from its earliest sample in
// presentation order to its last, handing every visible sample's time
// (visible by the edit rule and not cut by the container) to `visit`.
// False when the track provides no cursors.
bool ScanTrackWithCursor(const AvlTrack* track, bool mapTimes,
                         const std::function<void(AvlTime)>& visit);
