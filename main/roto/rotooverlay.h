// The roto overlay of a view's bitmap: a copy of the pixels with every pixel
// that does not belong to the object (by the roto layers of its shot at the
// frame) shaded with a two-colour checkerboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/win32.h"

class ImgBuffer;
class ParallelTask;
class QilI;

constexpr int kNoRotoOwnerValue = -2;

// The object owning the centre of pixel (x, y) (row 0 at the top) of a
// w x h picture of the shot at the frame: the object of the topmost layer
// holding it (later in the shot's list lies on top), else -2 (no object;
// -1 is the garbage object of unassigned splines).
class RotoOwners {
 public:
  RotoOwners(QilI* scene, int shot, int frame, int w, int h);
  ~RotoOwners();
  RotoOwners(const RotoOwners&) = delete;
  RotoOwners& operator=(const RotoOwners&) = delete;
  // Pixels no layer holds belong to `object` (row 0 or more) where the
  // frame's alpha, as a fraction, lies within half a level of the object's
  // roto alpha (object field 30), when the shot has more than one alpha
  // level (shot field 10). The frame is referenced while the owners live.
  void UseAlphaLevels(QilI* scene, int shot, int object, ImgBuffer* frameImage);
  int OwnerAt(int x, int y) const;
  // OwnerAt for every pixel of row y, by spans (out has w entries).
  void RowOwners(int y, int* out) const;
  // Row y of the matte of `object`: `inside` where it owns the pixel, else
  // `outside` (out has w entries).
  void RowMatte(int y, int object, uint8_t inside, uint8_t outside, uint8_t* out) const;

 private:
  struct Layers;
  struct Bands;
  const Bands* BandsOfRow(int y) const;
  // v is row y's centre, (y + 0.5) * 2 / h - 1; bands are BandsOfRow(y).
  void LayerRuns(size_t i, int y, double v, const Bands* bands, std::vector<std::pair<int, int>>* runs) const;
  int AlphaLevelOwner(int x, int y) const;

  Layers* layers;
  int w, h;
  double aspect;
  ImgBuffer* alphaFrame = nullptr;
  int alphaObject = kNoRotoOwnerValue;
  double alphaFrom = 0, alphaTo = 0;
};
constexpr int kNoRotoOwner = kNoRotoOwnerValue;

// The shot's frame when it has more than one alpha level, else null; the
// caller releases it.
ImgBuffer* RotoAlphaLevelFrame(QilI* scene, int shot, int frame);

// Rows [0, rows) of a task on the pool in quanta of `quantum`, or on the
// caller when the pool is missing or busy.
void RunRotoRows(ParallelTask* task, int rows, int quantum = 16);
// The rows of one task of the roto owners: a group of bands whose edges a
// thread lists once (RowOwners and RowMatte run fastest in such tasks).
constexpr int kRotoTaskRows = 32;

// The checker cell size for a picture `width` pixels wide, and whether the
// cells are stretched to twice their height (pixel aspect of 1.7 or more).
int RotoCheckerTile(int width);
int RotoCheckerShift(double imageAspect, int width, int height);

// A new buffer of the bitmap's layout (24-bit rows padded to 4 bytes, or
// 32-bit) shaded for `object` at `opacity` in 256ths (0 leaves the pixels
// as they are, 256 paints the checker colours); the caller frees it with
// free(). Null for an empty bitmap or an object of no shot.
uint8_t* RunRotoOverlay(QilI* scene, int object, int frame, int opacity,
                        const BITMAPINFOHEADER& header, const uint8_t* pixels);
// The camera view's form: the overlay of the view's object on its shot's
// frame. Answers `pixels` itself when nothing was made.
uint8_t* OverlayRotoMatte(QilI* scene, int object, int frame, int opacity,
                          const BITMAPINFOHEADER& header, uint8_t* pixels);
