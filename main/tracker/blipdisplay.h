// The pictures the camera view shows for the feature panel's display
// types: the frame filtered at a blip size (Small, Big) and the edge
// detector's gradient (Edges) or its edge chains and corners (Corners).
#pragma once

#include <cstdint>

#include "core/base/win32.h"

class QilI;

// The frame smoothed at sx across and sy down, as a bottom-up 24-bit grey
// picture (the caller frees *pixels with free()); false without a frame or
// when the filter leaves nothing.
bool MakeBlipFilterDIB(QilI* scene, int shot, int frame, int sx, int sy, BITMAPINFOHEADER* header,
                       uint8_t** pixels);
// kind 5: the gradient magnitude; 6: the chains and corners found with the
// shot's edge settings.
bool MakeEdgeDIB(QilI* scene, int shot, int frame, BITMAPINFOHEADER* header, uint8_t** pixels, int kind);
