/*
 * Turns detections with four keypoints into plates and writes them as JSON polygons, as a filled
 * mask or as both. Scaling happens once, while a plate is constructed, so both outputs show the
 * same corners. The tracking and smoothing entry points throw instead of producing anything.
 */
#include "ml/nerova/models/YOLO7/licenseplate.h"

#include "ml/nerova/mlslices.h"
#include "ml/nerova/models/YOLO7/renderstate.h"
#include "ml/nerova/models/YOLO7/util.h"

namespace YOLO7 {

namespace {

constexpr const char* kSource = "Plugin/Models/YOLO7/LicensePlate";

// The corners in drawing order, a ring around the plate.
void ring(const LicensePlateDetection& p, const Keypoint* (&out)[4]) {
  // Going round the outline keeps the polygon from crossing itself, as the order top left, top
  // right, bottom left, bottom right would. The pointers refer into p and are valid only as long
  // as it is.
  out[0] = &p.topLeft;
  out[1] = &p.topRight;
  out[2] = &p.bottomRight;
  out[3] = &p.bottomLeft;
}

}  // namespace

LicensePlateDetection::LicensePlateDetection(const Detection& d, float scaleX, float scaleY)
    : Detection(d), shapeScaleX(scaleX), shapeScaleY(scaleY) {
  if (keypoints.size() != 4)
    fail(kSource, 10, "must have 4 keypoints to intereperet detection as license plate");
  topLeft = keypoints[0];
  topRight = keypoints[1];
  // Keypoints arrive in ring order, so the bottom left corner is the last one and the bottom right
  // the third.
  bottomLeft = keypoints[3];
  bottomRight = keypoints[2];
  if (scaleX == 1.0f && scaleY == 1.0f) return;
  // For an upright plate 100 wide and scaleX 1.2 this is (100 + 100) * 0.2 * 0.5 = 20. The left
  // corners move 20 to the left and the right ones 20 to the right, so the width becomes 140.
  const float hx =
      ((topRight.x - topLeft.x) + (bottomRight.x - bottomLeft.x)) * (scaleX - 1) * 0.5f;
  // Uses scaleX as well, because hx and hy form one vector along the plate's width; vx and vy do
  // the same along its height with scaleY. A tilted plate thus grows along its own edges.
  const float hy =
      ((topRight.y - topLeft.y) + (bottomRight.y - bottomLeft.y)) * (scaleX - 1) * 0.5f;
  const float vx =
      ((bottomLeft.x - topLeft.x) + (bottomRight.x - topRight.x)) * (scaleY - 1) * 0.5f;
  const float vy =
      ((bottomLeft.y - topLeft.y) + (bottomRight.y - topRight.y)) * (scaleY - 1) * 0.5f;
  // The corners move only after all four offsets are known, since the offsets are computed from
  // the original corners.
  topLeft.x -= hx + vx;
  topLeft.y -= hy + vy;
  topRight.x += hx - vx;
  topRight.y += hy - vy;
  bottomLeft.x += vx - hx;
  bottomLeft.y += vy - hy;
  bottomRight.x += hx + vx;
  bottomRight.y += hy + vy;
}

// All plates are built before anything is written, so a detection with the wrong number of
// keypoints throws with both outputs untouched.
void LicensePlate::process(const RenderState& rs, const std::vector<Detection>& detections) {
  std::vector<LicensePlateDetection> plates;
  for (const Detection& d : detections) plates.emplace_back(d, rs.shapeScaleX, rs.shapeScaleY);
  if (rs.jsonOutput) writeLpDetectionsToJson(rs.jsonOutput, plates);
  if (rs.maskOutput) {
    const ML::Ptr<ML::Image> view = ML::ImageImp::makeNewImageView(rs.maskOutput, rs.renderRect);
    // drawLpDetections only adds shapes, so without this step earlier mask content would show
    // through.
    ML::Util::clearImage(view);
    drawLpDetections(view, plates);
  }
}

void LicensePlate::process(const RenderState&, const std::vector<std::shared_ptr<TrackedObject>>&) {
  fail(kSource, 69, "TODO ! tracking for license plates ! ");
}

void LicensePlate::process(const RenderState&, const std::vector<std::vector<Detection>>&) {
  fail(kSource, 74, "TODO ! smoothing for license plates ! ");
}

TrackedObjectReading LicensePlate::getTrackerReading(const RenderState& rs, const Detection& d) {
  // The record first: a detection of the wrong shape says so instead.
  (void)LicensePlateDetection(d, rs.shapeScaleX, rs.shapeScaleY);
  fail(kSource, 79, "TODO ! tracking for license plates ! ");
}

// Plates have no tracker ids, so each one carries -1. Without plates the "objects" array is
// present but empty.
nlohmann::json LicensePlate::convertLpDetectionsToJSON(
    const std::vector<LicensePlateDetection>& plates) {
  nlohmann::json objects = nlohmann::json::array();
  for (const LicensePlateDetection& p : plates) {
    const Keypoint* corners[4];
    ring(p, corners);
    nlohmann::json polygon = nlohmann::json::array();
    for (const Keypoint* k : corners) polygon.push_back({k->x, k->y});
    objects.push_back({{"type", name}, {"id", -1}, {"polygon", polygon}});
  }
  return {{"objects", objects}};
}

void LicensePlate::writeLpDetectionsToJson(ML::Ptr<ML::Buffer> buffer,
                                           const std::vector<LicensePlateDetection>& plates) {
  writeJsonToBuffer(buffer, convertLpDetectionsToJSON(plates));
}

void LicensePlate::drawLpDetections(ML::Ptr<ML::Image> view,
                                    const std::vector<LicensePlateDetection>& plates) {
  const ML::Image::Rect r = view->getRect();
  // Two parallel lists describe the polygons: two plates give the counts 4, 4 and 16 coordinates.
  // The coordinates are shifted to the view's corner, from which the raster counts.
  std::vector<int> counts;
  std::vector<float> coords;
  for (const LicensePlateDetection& p : plates) {
    const Keypoint* corners[4];
    ring(p, corners);
    for (const Keypoint* k : corners) {
      coords.push_back(k->x - static_cast<float>(r.x0));
      coords.push_back(k->y - static_cast<float>(r.y0));
    }
    counts.push_back(4);
  }
  fillRuns(view, polygonListToRaster(counts, coords, r.x1 - r.x0, r.y1 - r.y0));
}

}  // namespace YOLO7
