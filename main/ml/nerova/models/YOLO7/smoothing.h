// Smoothing detections over a window of frames centred on the current one.
#pragma once

namespace YOLO7::Smoothing {

// The window of a Gaussian of that sigma (frames): ceil(3.5 sigma), made
// odd, at least 3; over the accepted levels 0.25 to 2.5: 3, 5, 7 or 9.
int get_gaussian_1d_kernel_size(float sigma);

}  // namespace YOLO7::Smoothing
