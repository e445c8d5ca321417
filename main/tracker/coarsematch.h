// Coarse correspondence between two frames of a shot for one camera or
// moving object: a CoarseCoef (scene/types/datatypes.h) that carries a
// normalised position of the earlier frame to where it should be in the
// later one. Trackers valid at both frames decide it directly; without
// them the constellations of the strongest blips of the two frames vote
// for a translation.
#pragma once

#include "scene/types/datatypes.h"

class QilI;

// Kinds of CoarseCoef::head.
enum CoarseKind { kCoarseNone = 0, kCoarseTranslation = 1, kCoarseLinear = 2, kCoarseQuadratic = 3 };
// coef[0..5] are a0..a5, coef[6..11] b0..b5, the rest 0.

// The mapped position of (u, v), computed in doubles.
void ApplyCoarseCoef(const CoarseCoef& model, float u, float v, float* outU, float* outV);

// The model from frame A to frame B of `object` (of `shot`) into *out.
// 1 when trackers decided or the configuration turns the blip search off
// ('enac' 0), 0 after a blip search (whether or not it found a model).
int CoarseMatch(QilI* scene, int shot, int object, int frameA, int frameB, CoarseCoef* out);
