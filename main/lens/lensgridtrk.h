// Lens grid trackers: the points of a calibration grid on one frame (dark
// dots on a light ground, or a checkerboard's corners turned into dark
// dots) found and given one refined symmetric-spot tracker each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ImgBuffer;
class MonoFloat;
class ParallelPool;
class QilI;
struct BlipImage;
struct TrackImages;

// A found grid point: x, y in -1..1 across the width and the height.
struct GridSpot {
  int64_t trackerId = 0;
  float x = 0, y = 0;
  uint16_t contrast = 0;  // ring contrast, 16-bit levels
  uint16_t merged = 1;    // spots merged into this one
};

// The checker-corner response of a colour image at scale s (pixels): a new
// W x H image, white with dark spots on the corners, owned by the caller.
// A frame without contrast comes out white. Null (with *error) for an image
// smaller than the kernels.
MonoFloat* FilterCheckeredCorners(ImgBuffer* image, double s, double aspect, ParallelPool* pool,
                                  std::string* error);

// The dot scan on a 16-bit grey frame: candidates, the first merge, the
// contrast histogram (written to the debug log) and the spots of contrast
// 2560 and up, in scan order. *histogram (may be null) gets the 384 bins.
// False (with *error) when the frame is smaller than the smoothing kernels.
bool FindLensGridSpots(const BlipImage* source, double aspect, std::vector<GridSpot>* spots,
                       std::vector<int>* histogram, std::string* error);

// A smoothed pixel is a candidate when no neighbour is below it and at
// most one equals it.
bool GridSpotCandidate(uint16_t centre, const uint16_t neighbours[8]);

// Merges spots closer than (dx, dy), each into the first as the running
// mean; returns the indices removed.
std::vector<int> MergeGridSpots(std::vector<GridSpot>* spots, double dx, double dy);

// Moves a checker corner (frame pixels, x then y) to the point every edge
// gradient in a Gaussian window of `half` pixels points away from: the
// crossing of the two edges. False, the point untouched, when the window
// leaves the frame, holds no crossing or the point would move more than
// `half` / 2 pixels.
bool PolishCheckerCorner(const TrackImages& images, int frame, int half, double point[2]);

// The polish window half (pixels) for each corner at xy (pixel pairs): a
// fraction of the distance to its nearest other corner, at most `widest`;
// corners nearer than `apart` count as the same one; a corner without a
// position (NaN) gets `widest` and is no one's neighbour.
std::vector<int> CheckerPolishHalves(const std::vector<double>& xy, int widest, double apart);

// Creates one tracker per grid point of the object's shot at frame f.
// `source` and `images` replace the shot's frame (tests); null reads the
// shot. Returns 1; *error says why nothing was made when the frame was
// refused.
int CreateLensGridTrackers(QilI* scene, int object, int frame, int checkerboard,
                           const BlipImage* source = nullptr, const TrackImages* images = nullptr,
                           std::string* error = nullptr);
