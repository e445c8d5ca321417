// Rolling-shutter correction of one tracked 2-D path, shared by the lens
// calibrations that read trackers. A row of the image is exposed later the
// lower it lies, so a moving point is seen displaced along its velocity in
// proportion to its v; the correction takes that displacement back out.
#pragma once

// valid: n flags; pos: n (u, v) pairs, normalised image coordinates,
// corrected in place (single precision, from the uncorrected neighbours).
// readout: the share of a frame time the readout takes from top to bottom.
// The velocity is the backward difference above the centre (v < 0) and the
// forward one below, each falling back to the other where its neighbour is
// not valid, and 0 with neither.
void RemoveRollingShutter(const unsigned char* valid, double* pos, int n, double readout);
