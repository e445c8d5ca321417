// A stereo rig on a generated shot, for the tests and the benchmark of the
// stereo terms: the shot's camera is the left eye, scaled to centimetres
// (the generated world times 100), and a right eye stands `interocular` to
// its right, toed in by `vergence` (radians), on every frame; the right
// eye sees the same points through trackers linked to the left ones.
// Distance Known (the interocular on every frame) or, with distanceMode 2,
// Fixed Unknown; vergence Fixed Unknown; the other four As-Is. The left eye
// dominates and the lens is known.
#pragma once

#include <memory>

#include "solver/tests/crankfixture.h"
#include "solver/tests/synthproblem.h"

std::unique_ptr<CrankFixture> MakeStereoRig(const SynthOptions& o, double interocular,
                                            double vergence, int distanceMode = 1);

// Moves the rig off its solution: the right eye turns by `turn` (radians)
// about its own y axis and moves `wider` centimetres along the left eye's
// x axis on every frame, and every point moves by up to `shift`
// centimetres.
void DisturbStereoRig(CrankFixture* fx, double turn, double shift, double wider = 0);
