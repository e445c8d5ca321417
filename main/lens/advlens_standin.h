// Stand-in for the lens models' channel services until the lens subsystem is
// built. AdvLensParamDefault is complete (the models' neutral values); the channel set-up makes one
// keyless 1-D channel per parameter holding the neutral value, and every
// parameter is taken not to scale with the image radius.
#pragma once

class QilI;

// Advanced lens types: 1 Classic (no parameters) to 12; the shot's pre-lens
// type uses the same numbers.
// Creates or adjusts the channels of `type` at (table, row, firstField + i).
int InitAdvLensChannels(QilI* scene, int type, int table, int row, int firstField, int mode);
// The factor parameter i is multiplied by when the image radius scales by
// `factor`.
double AdvLensParamScale(int type, int i, double factor);
// The neutral value of parameter i: 1 for the scale-like parameters.
double AdvLensParamDefault(int type, int i);
