// "Approximate Keys": each selected stretch of a key group is sampled at
// every frame from its first to its last selected key, its keys there are
// deleted, and only the frames a greedy knot insertion on a natural cubic
// spline picks get keys back, until the largest weighted error falls below
// the limit or the key count is reached. Runs inside the caller's hold.
#pragma once

#include <vector>

#include "core/base/str.h"

class ChannelNode;
struct GreditCore;

// The second derivatives of the natural cubic spline through (x, y), x
// ascending and distinct; all 0 for fewer than 3 knots.
void NaturalSplineSecondDerivatives(const std::vector<double>& x, const std::vector<double>& y,
                                    std::vector<double>* y2);
// The spline's value at t; the end values outside the knots.
double NaturalSplineValue(const std::vector<double>& x, const std::vector<double>& y,
                          const std::vector<double>& y2, double t);

// Approximates every selected key group of root's tree with at most maxKeys
// keys (at least 2) and an error limit in thousandths of each channel's
// nominal range; appends "<channel>: <n> keys, <err> err" per group, ", "
// between groups. Frames without a value are neither knots nor error
// terms and get no key; a stretch with fewer than 2 valued frames is left
// alone.
void ApproximateSelectedKeys(GreditCore* editor, ChannelNode* root, int maxKeys, Str* report,
                             double errorLimit);
