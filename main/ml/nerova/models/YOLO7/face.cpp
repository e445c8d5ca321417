/*
 * Turns detections with five keypoints into tilted ovals and writes them as JSON, as a filled mask
 * or as both. The process overloads differ in where an oval comes from: a single detection, the
 * current estimate of a tracked object, or a weighted chain of detections. All of them end in
 * writeOutputs, which expects ovals in frame coordinates. getTrackerReading supplies the same kind
 * of oval as a reading, with the shape scales already applied.
 */
#include "ml/nerova/models/YOLO7/face.h"

#include <cmath>

#include "ml/nerova/mlslices.h"
#include "ml/nerova/models/YOLO7/renderstate.h"
#include "ml/nerova/models/YOLO7/smoothing.h"
#include "ml/nerova/models/YOLO7/tracker.h"
#include "ml/nerova/models/YOLO7/util.h"

namespace YOLO7 {

namespace {

constexpr const char* kSource = "Plugin/Models/YOLO7/Face";

// The oval of a face: centred on the box, half its sides times the scales,
// tilted along the eyes when at least one is confident and they lie apart
// from left to right.
ovalRecord ovalOf(const Detection& d, float scaleX, float scaleY) {
  const float w = d.x1 - d.x0, h = d.y1 - d.y0;
  const Keypoint& p0 = d.keypoints[0];
  const Keypoint& p1 = d.keypoints[1];
  float angle = 0;
  if (p0.confidence > 0.25f || p1.confidence > 0.25f) {
    const float dist = getDistanceBetweenKeypoints(p0, p1);
    // In a box 100 pixels wide the points must lie more than 10 apart. Points (40, 50) and (80,
    // 60) are about 41 apart, so the angle is atan2(10, 40), about 0.245. Requiring p1 to the
    // right of p0 keeps the angle strictly between -pi/2 and pi/2; otherwise it stays 0.
    if (dist / w > 0.1f && p1.x > p0.x) angle = std::atan2(p1.y - p0.y, p1.x - p0.x);
  }
  return {d.x0 + w * 0.5f, d.y0 + h * 0.5f, (w * 0.5f) * scaleX, (h * 0.5f) * scaleY, angle};
}

}  // namespace

Face::FaceDetection::FaceDetection(const Detection& detection, float scaleX, float scaleY)
    : Detection(detection), shapeScaleX(scaleX), shapeScaleY(scaleY) {
  // Must come before the copy into points and before ovalOf, which reads the first two keypoints
  // without a check of its own.
  if (keypoints.size() != 5)
    fail(kSource, 12, "must have 5 keypoints to intereperet detection as face detection");
  for (int i = 0; i < 5; ++i) points[i] = keypoints[i];
  oval = ovalOf(*this, scaleX, scaleY);
}

void Face::process(const RenderState& rs, const std::vector<Detection>& detections) {
  std::vector<ovalRecord> ovals;
  for (const Detection& d : detections)
    ovals.push_back(FaceDetection(d, rs.shapeScaleX, rs.shapeScaleY).oval);
  writeOutputs(rs, ovals, {});
}

// The shape scales are not applied here, because the readings from getTrackerReading already
// contain them; doing it again would enlarge the ovals twice. An estimate with fewer than two
// positions or scales throws from at().
void Face::process(const RenderState& rs,
                   const std::vector<std::shared_ptr<TrackedObject>>& objects) {
  std::vector<ovalRecord> ovals;
  std::vector<int> ids;
  for (const auto& o : objects) {
    const TrackedObjectReading& e = o->filter_state.current_estimate;
    ovals.push_back({e.pos.at(0), e.pos.at(1), e.scale.at(0), e.scale.at(1), e.rot});
    ids.push_back(o->id);
  }
  writeOutputs(rs, ovals, ids);
}

void Face::process(const RenderState& rs, const std::vector<std::vector<Detection>>& chains) {
  // One kernel serves all chains of the call, so every chain has to have the length that the
  // smoothing level gives.
  const std::vector<float> kernel = Smoothing::get_gaussian_1d_kernel(rs.smoothingLevel);
  std::vector<ovalRecord> ovals;
  for (const auto& chain : chains) {
    std::vector<FaceDetection> faces;
    for (const Detection& d : chain) faces.emplace_back(d, rs.shapeScaleX, rs.shapeScaleY);
    ovals.push_back(get_smoothed_oval(kernel, std::move(faces)));
  }
  writeOutputs(rs, ovals, {});
}

TrackedObjectReading Face::getTrackerReading(const RenderState& rs, const Detection& d) {
  const ovalRecord o = FaceDetection(d, rs.shapeScaleX, rs.shapeScaleY).oval;
  TrackedObjectReading r;
  r.pos = {o.centerX, o.centerY};
  r.scale = {o.a, o.b};
  r.rot = o.angle;
  return r;
}

// Splits the ovals into one series per parameter and smooths each series by itself. The angles
// take a separate function because they wrap around, which the centres and radii do not.
ovalRecord Face::get_smoothed_oval(const std::vector<float>& kernel,
                                   std::vector<FaceDetection> detections) {
  std::vector<float> cx, cy, rx, ry, angles;
  for (const FaceDetection& f : detections) {
    const ovalRecord o = ovalOf(f, f.shapeScaleX, f.shapeScaleY);
    cx.push_back(o.centerX);
    cy.push_back(o.centerY);
    rx.push_back(o.a);
    ry.push_back(o.b);
    angles.push_back(o.angle);
  }
  return {Smoothing::get_smoothed_value(cx, kernel), Smoothing::get_smoothed_value(cy, kernel),
          Smoothing::get_smoothed_value(rx, kernel), Smoothing::get_smoothed_value(ry, kernel),
          Smoothing::get_smoothed_angle_value(angles, kernel)};
}

nlohmann::json Face::convertOvalsToJSON(const std::vector<ovalRecord>& ovals,
                                        std::vector<int> ids) {
  // Three ovals with two ids throw, while an empty id list is accepted and gives every oval the id
  // -1.
  if (!ids.empty() && ids.size() != ovals.size())
    fail(kSource, 171, "Oval ids must be parallel array to ovals!");
  nlohmann::json objects = nlohmann::json::array();
  for (size_t i = 0; i < ovals.size(); ++i)
    objects.push_back(getOvalJSON(ovals[i], ids.empty() ? -1 : ids[i], name));
  // The JSON library reads a list of pairs that start with a string as an object, so a frame
  // without ovals still gives an object with an empty "objects" array.
  return {{"objects", objects}};
}

void Face::writeOvalsToJson(ML::Ptr<ML::Buffer> buffer, const std::vector<ovalRecord>& ovals,
                            std::vector<int> ids) {
  writeJsonToBuffer(buffer, convertOvalsToJSON(ovals, std::move(ids)));
}

void Face::drawOvals(ML::Ptr<ML::Image> view, const std::vector<ovalRecord>& ovals) {
  ML::Util::clearImage(view);
  const ML::Image::Rect r = view->getRect();
  // The rows and columns of the raster count from the view's own corner, while the ovals are in
  // frame coordinates. In a view starting at x = 640, a centre at 700 moves to 60. The shift is
  // done on a copy, so the caller's ovals keep their frame coordinates.
  std::vector<ovalRecord> shifted = ovals;
  for (ovalRecord& o : shifted) {
    o.centerX -= static_cast<float>(r.x0);
    o.centerY -= static_cast<float>(r.y0);
  }
  fillRuns(view, ovalListToRaster(shifted, r.x1 - r.x0, r.y1 - r.y0));
}

// The two outputs are independent and either may be absent. With no ovals the JSON is still
// written and the render rectangle of the mask still cleared, so no shapes of an earlier frame
// remain there.
void Face::writeOutputs(const RenderState& rs, const std::vector<ovalRecord>& ovals,
                        const std::vector<int>& ids) {
  if (rs.jsonOutput) writeOvalsToJson(rs.jsonOutput, ovals, ids);
  if (rs.maskOutput) {
    const ML::Ptr<ML::Image> view = ML::ImageImp::makeNewImageView(rs.maskOutput, rs.renderRect);
    ML::Util::clearImage(view);
    drawOvals(view, ovals);
  }
}

nlohmann::json getOvalJSON(const ovalRecord& o, int id, std::string type) {
  return {
      {"type", type},
      {"id", id},
      {"oval", {{"angle", o.angle}, {"center", {o.centerX, o.centerY}}, {"radius", {o.a, o.b}}}},
      {"x-spline", getOvalShapeJSON(o)}};
}

nlohmann::json getOvalShapeJSON(const ovalRecord& o) {
  const float a = 0.513906717300415f * o.a, b = 0.513906717300415f * o.b;
  // With equal radii this t makes all eight sides the same length: 2t and (1 - t) times the square
  // root of 2 are both about 0.83, in units of a.
  const float t = 0.4142135679721832f;
  const float points[8][2] = {{t * a, -b}, {a, -t * b}, {a, t * b},   {t * a, b},
                              {-t * a, b}, {-a, t * b}, {-a, -t * b}, {-t * a, -b}};
  const float s = std::sin(o.angle), c = std::cos(o.angle);
  nlohmann::json out = nlohmann::json::array();
  // Turns each point by the oval's angle about the origin and then moves it to the centre. The
  // result is one flat list of 24 numbers, three for each point, not a list of points.
  for (const auto& p : points) {
    const float cx = c * p[0];
    const float x0 = cx + o.centerX;
    const float sy = s * p[1];
    const float x = x0 + sy;
    const float cy = c * p[1];
    const float y0 = cy + o.centerY;
    const float sx = s * p[0];
    const float y = y0 - sx;
    out.push_back(x);
    out.push_back(y);
    out.push_back(1.0f);
  }
  return out;
}

float getDistance(float x0, float y0, float x1, float y1) { return std::hypot(x1 - x0, y1 - y0); }

float getDistanceBetweenKeypoints(const Keypoint& a, const Keypoint& b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

}  // namespace YOLO7
