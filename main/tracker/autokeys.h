// Automatic keys from a tracker's solved position: with an autokey spacing
// and at least two hand keys, keys are set at the projections of the 3-D
// position it gets from its own track, every spacing frames before,
// between and after its hand keys where it is enabled. Needs an open hold.
#pragma once

class QilI;

// The number of keys set.
int GenerateAutoKeys(QilI* scene, int t);
