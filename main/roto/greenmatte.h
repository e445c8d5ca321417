// Images of a shot's screen key: the alpha matte (screen pixels 0), the
// camera view's display of the key (a checkerboard over the screen, or a
// black-and-white mask) and the perspective view's picture whose screen is
// transparent.
#pragma once

#include <cstdint>

#include "core/base/win32.h"

class ImgBuffer;
class QilI;
struct ObjRef;

// The key of the object's shot at the frame, from the colour image: into
// the colour image's alpha plane without an alpha image (a fresh plane
// unless combining), else into the alpha image's pixels as grey. Combined,
// the key only clears what is there (the colour image's alpha plane, or the
// alpha image's grey); otherwise it starts from 255 everywhere.
void ComputeGreenScreenAlpha(QilI* scene, const ObjRef* object, int frame, ImgBuffer* colour,
                             ImgBuffer* alpha, int combine);
// The same for a shot: the form Save Sequence and the camera view call.
void ComputeShotGreenScreenAlpha(QilI* scene, int shot, int frame, ImgBuffer* colour, ImgBuffer* alpha,
                                 int combine);

// The key display of the shot's frame as a new bottom-up 24-bit bitmap:
// with `mask` screen white and the rest black, else the frame with the
// checker colours blended over its screen at the scene's overlay alpha
// (0..1). The caller frees *pixels with free(); false (nothing made)
// without a frame.
bool MakeGreenScreenOverlay(QilI* scene, int shot, int frame, int mask, BITMAPINFOHEADER* header,
                            uint8_t** pixels);
// The frame as a new bottom-up 32-bit bitmap of red, green, blue and alpha
// (0 on the screen, 255 elsewhere); the caller frees *pixels with free().
bool MakeMatteScreenImage(QilI* scene, int shot, int frame, BITMAPINFOHEADER* header, uint8_t** pixels);
