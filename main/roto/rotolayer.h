// The roto layers of a spline row: its outline (scene::Spline), or for an
// image-based layer the frame's alpha image, whose green above 128 is inside.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "roto/spline.h"

class QilI;

namespace scene {

class ImageBasedRotoLayer : public IRotoLayer {
 public:
  // The layer of spline row `spline` at `frame`: the alpha file its alpha
  // sequence names for the frame (none when it does not read).
  ImageBasedRotoLayer(QilI* scene, int spline, int frame);
  // The alpha image is sampled in shot pixels, not rescaled; outside it, or
  // with no image, the answer is the invert flag.
  bool Contains(double u, double v) const override;

 private:
  std::vector<uint8_t> green;  // the image's green, rows top-down
  int imageW = 0, imageH = 0;
  bool invert = false;
  int W = 0, H = 0;
  double A = 1, invA = 1;
};

}  // namespace scene

// The layer of a table 8 row at a frame: image-based for layer types 1 and
// 2, else the outline with tolerance 0.001.
std::unique_ptr<scene::IRotoLayer> MakeRotoLayer(QilI* scene, int spline, int frame);

// Gives the roto accessor the shots' image sizes, the outlines and the
// selection (roto/access/rotohooks.h); called at start-up.
void InstallRotoHooks();
