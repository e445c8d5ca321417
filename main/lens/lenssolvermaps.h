// The image maps of a lens solver: for every pixel of one image, the
// position in another (R from the target's left edge, G from its bottom
// edge, B 0, alpha 255; invalid pixels 1, 1, 1 with alpha 0). The VR maps
// relate the shot image to a 360-degree equirectangular image, the Lin maps
// to the solver's rectilinear output view; direction non-zero lays the map
// over the shot image, 0 over the other image.
#pragma once

#include "core/base/str.h"

class ImgBuffer;
class QmLensSolver;

constexpr int kLensMapMaxSize = 32768;

// The filled map (reference for the caller), computed over the pool in
// quanta of 4 rows; null without a lens model, for a size outside
// 1 .. kLensMapMaxSize or when no buffer could be made. outW and outH only
// round the Lin values (0 takes W and H).
ImgBuffer* MakeLensVRMap(const QmLensSolver& s, int W, int H, int direction);
ImgBuffer* MakeLensLinMap(const QmLensSolver& s, int W, int H, int direction, int outW, int outH);

// Makes the map and writes it (the writer chosen by the file's extension),
// then has the calibration map cache read the file afresh. False with the
// reason in *error (the cache is left alone when the write failed).
bool SaveLensVRMap(const QmLensSolver& s, const char* path, int W, int H, int direction, const char* settings,
                   Str* error);
bool SaveLensLinMap(const QmLensSolver& s, const char* path, int W, int H, int direction, const char* settings,
                    double pixelAspect, int outW, int outH, Str* error);
