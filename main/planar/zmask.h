// Coverage masks of planar trackers: closed outlines rasterised with
// supersampling into one-channel images (0 to 1 per pixel), the frame's
// alpha channel as a mask, and masks attached to pictures as their weight
// channel.
#pragma once

#include <cstdint>
#include <vector>

#include "planar/zimage.h"

class ImgBuffer;

struct ZPoint {
  double x, y;
};

// The sampled outline of the closed curve through n points (x, y pairs)
// with one corner-flag byte each (non-zero sharp, 0 smooth), evaluated to
// `tolerance`; the outline returns to its first point.
typedef std::vector<ZPoint> (*ZOutlineMaker)(int n, const double* xy, const unsigned char* corners,
                                             double tolerance);
// Installed at start-up by the floor that evaluates roto splines; without
// it (null) outlines are the closed polygons through the points, smooth
// vertices taken as sharp.
void ZSetOutlineMaker(ZOutlineMaker maker);
std::vector<ZPoint> ZMakeOutline(int n, const double* xy, const unsigned char* corners, double tolerance);

// Inclusive pixel bounds of covered pixels.
struct ZBox {
  int32_t x0, y0, x1, y1;
};
constexpr ZBox kZBoxEmpty = {1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};

// sign: +1 adds the shape's coverage, -1 cuts it out, 0 clears the mask to
// 0 first and then adds. s: the supersampling shift, 0 to 4 (2^s
// sub-samples a pixel in each direction). Coverage saturates at 0 and 1.
// The mask must have one channel.

// An outline in plane units (0 to 1 across the rectified plane; y over the
// plane's aspect shapes the curve) into a mask of the rectified pattern's
// size; box (when given) widens by the covered pixels, after being emptied
// for sign 0. Returns the mask.
ZImage* ZRenderPlaneOutline(int n, const double* xy, const unsigned char* corners, int sign, int s, ZImage* mask,
                            double aspect, ZBox* box);
// An outline in plane units carried through the corner quad (TL, TR, BL,
// BR, each x, y, w; x and y from -1 to 1 across the frame; w only with
// perspective) into a mask placed in the frame by its xorg, yorg, srcwid and
// srchei. Returns the mask.
ZImage* ZRenderQuadSpline(int n, const double* xy, const unsigned char* corners, int sign, const double quad[12],
                          int perspective, double aspect, int s, ZImage* mask);
// Cuts the area of a roto spline's outline (frame coordinates, x scaled by
// the frame's aspect) out of a mask placed in the frame. Returns the mask.
ZImage* ZRenderRotoSpline(const std::vector<ZPoint>& outline, int s, ZImage* mask, double aspect);

// The frame's 8-bit alpha plane over rect (x1, y1 exclusive) as a new
// one-channel mask, inverted for polarity 2; null without such a plane or
// for a rectangle not inside the frame.
ZImage* ZAlphaMask(ImgBuffer* frame, const ZRect& rect, int polarity);
// A new image of the picture's 1 or 3 channels behind the mask as its
// weight channel 0; both inputs stay with the caller.
ZImage* ZAddWeightChannel(const ZImage* img, const ZImage* mask);
// Multiplies the weight channel of a 2- or 4-channel image by the mask.
void ZMultiplyWeight(ZImage* weighted, const ZImage* mask);
// The picture gains the mask as its weight channel (1 or 3 channels) or
// has its weight channel multiplied; the mask is freed. Returns the picture
// to use (the mask itself for a null picture, the picture without a mask).
ZImage* ZCombineMask(ZImage* picture, ZImage* mask);
// Weights img by the frame's alpha over rect (the rectangle img was sampled
// from): the image to use from now on, img itself or a new one (img then
// freed); img unchanged without a frame or an alpha plane.
ZImage* ZApplyAlphaMask(ZImage* img, ImgBuffer* frame, const ZRect& rect, int polarity);
