// The "ann" training file: a 64-byte header starting "QuillANN" and records
// of 64 bytes, each followed by its patch's pixel rows (blue, green, red),
// all integers little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TrainingHeader {
  int64_t uniqueId = 0;
  int64_t writerId = 0;
  int32_t trackers = 0;
  int32_t records = 0;
};

struct TrainingPatch {
  int32_t tracker = 0, frame = 0;
  int32_t x = 0, y = 0;        // the patch's top-left pixel in the frame
  int32_t w = 0, h = 0, s = 1;  // samples across and down, step in pixels
  int32_t rowBytes = 0;        // at least 3 w
  float px = 0, py = 0;        // the tracker relative to (x, y), in pixels
  float patternW = 0, patternH = 0;
  std::vector<uint8_t> rows;   // h x rowBytes
};

// The row length a new record gets: 3 w + 3 with its two low bits cleared.
inline int32_t TrainingRowBytes(int32_t w) { return (3 * w + 3) & ~3; }

// The patch of a tracker at a frame: the box x +- (u + p), y +- (v + q)
// (normalised) in pixels, sampled with the smallest step that keeps it
// within 128 x 128 samples. False when the box leaves the frame or the
// samples would read past its edge (the frame's last pixel may be one).
bool TrainingPatchBox(int W, int H, double x, double y, double halfW, double halfH, TrainingPatch* patch);

// Writes the file through a temporary file renamed into place, so a failed
// write never leaves a truncated training file. 1, or -1.
int WriteTrainingFile(const std::string& path, const TrainingHeader& header,
                      const std::vector<TrainingPatch>& patches);

// Writes every patch of the file as "img<tracker>_<frame>.bmp" into a folder
// named as the file without its extension. 1, or -1 for a file that is not
// a training file or whose records do not fit it (patches written before
// stay).
int ExplodeTrainingFile(const char* path);
