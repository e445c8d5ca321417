// Stand-ins for the parts of the detection context not built yet: the
// appearance mode adds no embeddings (readings then match nothing by
// appearance), and the colourised output is refused.
#include <stdexcept>

#include "ml/nerova/models/YOLO7/context.h"

namespace YOLO7 {

void Context::addReIdEmbeddings(const RenderState&, int, ML::Ptr<ML::Image>,
                                const std::vector<Detection>&, std::vector<TrackedObjectReading>&) {
}

void Context::drawColorizedOutput(const RenderState&) {
  throw std::runtime_error("the colorized output of face detection is not built yet");
}

}  // namespace YOLO7
