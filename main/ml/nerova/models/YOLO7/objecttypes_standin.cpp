/*
 * Every drawing mode ends in one helper, which writes a fixed JSON answer with no objects and
 * clears the mask inside the render rectangle, each only when the host supplied that output. The
 * detections passed in affect nothing but the tracker reading, which is computed from the box
 * alone.
 */
#include "ml/nerova/models/YOLO7/objecttypes_standin.h"

#include <cstring>

#include "ml/nerova/mlslices.h"
#include "ml/nerova/models/YOLO7/renderstate.h"

namespace YOLO7 {

namespace {

void writeNoObjects(const RenderState& rs) {
  if (rs.jsonOutput) {
    static const char kText[] = R"({"objects":[]})";  // with its NUL
    // The size includes the terminating NUL: 14 characters and one more make 15 bytes.
    rs.jsonOutput->alloc(sizeof kText);
    std::memcpy(rs.jsonOutput->get(), kText, sizeof kText);
  }
  if (rs.maskOutput)
    ML::Util::clearImage(ML::ImageImp::makeNewImageView(rs.maskOutput, rs.renderRect));
}

}  // namespace

void StandInObjectType::process(const RenderState& rs, const std::vector<Detection>&) {
  writeNoObjects(rs);
}

void StandInObjectType::process(const RenderState& rs,
                                const std::vector<std::shared_ptr<TrackedObject>>&) {
  writeNoObjects(rs);
}

void StandInObjectType::process(const RenderState& rs, const std::vector<std::vector<Detection>>&) {
  writeNoObjects(rs);
}

TrackedObjectReading StandInObjectType::getTrackerReading(const RenderState&, const Detection& d) {
  TrackedObjectReading r;
  // A box from (10, 20) to (30, 60) gives pos (20, 40) and scale (10, 20).
  r.pos = {(d.x0 + d.x1) * 0.5f, (d.y0 + d.y1) * 0.5f};
  r.scale = {(d.x1 - d.x0) * 0.5f, (d.y1 - d.y0) * 0.5f};
  r.rot = 0.0f;
  return r;
}

}  // namespace YOLO7
