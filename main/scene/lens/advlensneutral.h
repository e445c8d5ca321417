// The neutral values of the advanced lens models' parameters: the values
// at which a parameter changes nothing.
#pragma once

// 1 for the scale parameters of `model`, else 0 (also for models outside 2
// to 12, which have no parameters).
double AdvLensNeutral(int model, int i);
