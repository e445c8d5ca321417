// Blips given the object they belong to: the shot's roto splines (the last
// spline holding a blip decides; garbage splines give none) and, where no
// spline holds it and the shot has several alpha levels, the band of the
// frame's alpha that an object's roto alpha marks.
#pragma once

#include <functional>
#include <vector>

class QilI;
class ImgBuffer;

// A spline's mask at one frame: whether it holds the point (x * aspect, y).
using BlipMask = std::function<bool(double u, double v)>;

// Where the masks and the frames come from. The roto layers sit on a floor
// above this one, so the application installs the mask maker at start-up;
// without it splines mask nothing.
struct BlipMaskSources {
  // The spline's mask at the frame; an empty function masks nothing.
  BlipMask (*makeMask)(QilI* scene, int spline, int frame) = nullptr;
  // The frame's image, one reference for the caller; null for none.
  ImgBuffer* (*frameImage)(QilI* scene, int shot, int frame) = nullptr;
};
void InstallBlipMaskSources(const BlipMaskSources& sources);
const BlipMaskSources& TheBlipMaskSources();

// Rewrites the blip lists of frames first..last (inclusive, skipped frames
// left alone) with each blip's object row, 0xffff for none. first > last
// does nothing. Runs in the caller's undo hold.
void AssignBlipObjects(QilI* scene, int shot, int first, int last);
void AssignBlipObjects(QilI* scene, int shot, int first, int last, const BlipMaskSources& sources);

// One object's place in the alpha channel.
struct AlphaBand {
  int object;
  double rotoAlpha;
};
// The object whose band rotoAlpha - w/2 <= v < rotoAlpha + w/2 (w = 1 /
// (levels - 1)) holds v, the last of them when several do; -1 when none
// does or there are fewer than two levels.
int ObjectOfAlpha(double v, int levels, const std::vector<AlphaBand>& bands);
