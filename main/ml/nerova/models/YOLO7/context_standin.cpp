// Stand-in for the part of the detection context not built yet: the
// appearance mode adds no embeddings (readings then match nothing by
// appearance).
#include "ml/nerova/models/YOLO7/context.h"

namespace YOLO7 {

void Context::addReIdEmbeddings(const RenderState&, int, ML::Ptr<ML::Image>,
                                const std::vector<Detection>&, std::vector<TrackedObjectReading>&) {
}

}  // namespace YOLO7
