// Stand-ins for the parts of the detection context not built yet: the
// smoothing mode shows no chains (it still detects every frame of its
// window), the appearance mode adds no embeddings (readings then match
// nothing by appearance), and the colourised output is refused.
#include <stdexcept>

#include "ml/nerova/models/YOLO7/context.h"
#include "ml/nerova/models/YOLO7/smoothing.h"

namespace YOLO7 {

std::vector<std::vector<Detection>> Context::getSmoothingChains(const RenderState& rs) {
  const int n = Smoothing::get_gaussian_1d_kernel_size(rs.smoothingLevel);
  const int first = rs.currentFrame - n / 2;
  for (int g = first; g < first + n; ++g) getDetections(rs, g);
  return {};
}

void Context::addReIdEmbeddings(const RenderState&, int, ML::Ptr<ML::Image>,
                                const std::vector<Detection>&, std::vector<TrackedObjectReading>&) {
}

void Context::drawColorizedOutput(const RenderState&) {
  throw std::runtime_error("the colorized output of face detection is not built yet");
}

}  // namespace YOLO7
