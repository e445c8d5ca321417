#include "ml/nerova/models/YOLO7/smoothing.h"

#include <cmath>

namespace YOLO7::Smoothing {

int get_gaussian_1d_kernel_size(float sigma) {
  int c = static_cast<int>(std::ceil(3.5f * sigma));
  if (c % 2 == 0) c += 1;
  return c < 4 ? 3 : c;
}

}  // namespace YOLO7::Smoothing
