// What limits the part of a planar tracker that is compared: its in-plane
// masks (rasterised in the rectified pattern), the planar trackers of its
// object in front of it and the shot's garbage-matte roto splines (both in
// image space), and the tracker's rectified, masked pattern at a frame with
// its weighted mean colour. Masks are one-channel ZImages, 1 where a pixel
// counts; results belong to the caller (ZImageFree). Image-space
// rectangles exclude x1 and y1; pattern rectangles include them.
#pragma once

#include <vector>

#include "planar/zimage.h"
#include "planar/zmask.h"

class QilI;

// The in-plane masks at w x h, or null when the tracker has none (*rect
// then the whole pattern); *rect gets the part the masks touch.
ZImage* BuildInPlaneMask(QilI* scene, int tracker, int w, int h, ZRect* rect);

// The occluder's cut-out at frame f over its overlap with r (origin there,
// source size the shot's), or null when it does not overlap r.
ZImage* BuildOccluderMask(QilI* scene, int occluder, int f, const ZRect& r);

// The picture (1 to 4 channels, may be null) limited by every planar
// tracker of the tracker's object with a higher layer that is tracked at f:
// the picture itself (or null) when none occludes, the product mask alone
// for a null picture.
ZImage* ApplyOcclusionMasks(ZImage* picture, QilI* scene, int tracker, int f, const ZRect& r);

// The shot's garbage mattes at f over r, or null when no spline applies.
ZImage* BuildRotoMask(QilI* scene, int shot, int f, const ZRect& r);
// The roto floor installs the outline of a spline at a frame (frame
// coordinates, x scaled by the aspect); without it splines have no outline.
using PlanarRotoOutlineFn = std::vector<ZPoint> (*)(QilI* scene, int spline, int frame, double tolerance);
void SetPlanarRotoOutline(PlanarRotoOutlineFn fn);

// The tracker's rectified pattern at f, 2 or 4 channels (weight first):
// w x h when both are above 0, else the corners' own size; the RGB
// channels when rgb, else the tracker's channel. Null without a sample.
ZImage* BuildPlanarPattern(QilI* scene, int tracker, int f, int w, int h, int rgb);

// The weighted mean colour of the pattern with its in-plane masks: 1, or 0
// (and 0, 0, 0) without a pattern.
int GetPlanarMeanColor(QilI* scene, int tracker, int f, double rgb[3]);

// The tile view's hooks: the pattern's picture and its mask.
void InstallPlanarTiles();
