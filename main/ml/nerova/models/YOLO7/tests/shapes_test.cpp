// Faces as ovals and plates as quadrilaterals: the oval of a detection and
// its tilt, the X-spline, the JSON text, mask runs by pixel type, plate
// corners under the shape scales, and the refusals of plates outside the
// per-frame mode.
#include <Imath/half.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ml/nerova/models/YOLO7/face.h"
#include "ml/nerova/models/YOLO7/licenseplate.h"
#include "ml/nerova/models/YOLO7/smoothing.h"
#include "ml/nerova/models/YOLO7/tests/yolo7fixture.h"
#include "ml/nerova/models/YOLO7/tracker.h"
#include "ml/nerova/tests/mltest.h"

namespace {

using ML::Ptr;
using ML::Testing::TestBuffer;
using ML::Testing::TestImage;
using YOLO7::Detection;
using YOLO7::Face;
using YOLO7::LicensePlate;
using YOLO7::LicensePlateDetection;
using YOLO7::ovalRecord;
using YOLO7::RenderState;

Detection face(float x0, float y0, float x1, float y1, YOLO7::Keypoint eye0, YOLO7::Keypoint eye1) {
  Detection d;
  d.x0 = x0, d.y0 = y0, d.x1 = x1, d.y1 = y1;
  d.confidence = 0.9f;
  d.keypoints = {eye0, eye1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  return d;
}

Detection plate(std::vector<std::pair<float, float>> corners) {
  Detection d;
  for (const auto& [x, y] : corners) d.keypoints.push_back({x, y, 0.8f});
  return d;
}

std::string bufferText(const Ptr<ML::Buffer>& b) {
  EXPECT_EQ(static_cast<const char*>(b->get())[b->size() - 1], '\0');
  return std::string(static_cast<const char*>(b->get()), b->size() - 1);
}

TEST(FaceTest, OvalsAreCentredOnTheBoxAndTiltedAlongConfidentEyes) {
  const float quarter = std::numbers::pi_v<float> / 4;
  const struct {
    const char* what;
    YOLO7::Keypoint eye0, eye1;
    float angle;
  } cases[] = {
      {"a confident pair at 45 degrees", {10, 10, 0.9f}, {20, 20, 0.1f}, quarter},
      {"both at 0.25", {10, 10, 0.25f}, {20, 20, 0.25f}, 0},
      {"closer than a tenth of the width", {10, 10, 0.9f}, {13, 13, 0.9f}, 0},
      {"the second not to the right", {20, 10, 0.9f}, {20, 20, 0.9f}, 0},
  };
  for (const auto& c : cases) {
    const Face::FaceDetection f(face(0, 0, 50, 80, c.eye0, c.eye1), 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(f.oval.angle, c.angle) << c.what;
  }
  const Face::FaceDetection f(face(10, 20, 50, 80, {0, 0, 0}, {0, 0, 0}), 1.5f, 0.0f);
  EXPECT_EQ((std::vector<float>{f.oval.centerX, f.oval.centerY, f.oval.a, f.oval.b}),
            (std::vector<float>{30, 50, 30, 0}));
  for (size_t k : {4u, 6u}) {
    Detection d = face(0, 0, 1, 1, {}, {});
    d.keypoints.resize(k);
    EXPECT_EQ(errorOf([&] { Face::FaceDetection(d, 1, 1); }),
              "Plugin/Models/YOLO7/Face:12: must have 5 keypoints to intereperet detection as face "
              "detection");
  }
}

TEST(FaceTest, TheXSplineIsTheCircumscribedOctagon) {
  const nlohmann::json points = YOLO7::getOvalShapeJSON({100, 50, 10, 20, 0});
  const float want[8][2] = {{102.12867f, 39.721867f}, {105.13907f, 45.742657f},
                            {105.13907f, 54.257343f}, {102.12867f, 60.278133f},
                            {97.87133f, 60.278133f},  {94.86093f, 54.257343f},
                            {94.86093f, 45.742657f},  {97.87133f, 39.721867f}};
  ASSERT_EQ(points.size(), 24u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(points[3 * i].get<double>(), want[i][0], 1e-4) << i;
    EXPECT_NEAR(points[3 * i + 1].get<double>(), want[i][1], 1e-4) << i;
    EXPECT_EQ(points[3 * i + 2].get<double>(), 1.0) << i;
  }
  const nlohmann::json turned =
      YOLO7::getOvalShapeJSON({100, 50, 10, 20, std::numbers::pi_v<float> / 2});
  EXPECT_NEAR(turned[3].get<double>(), 95.74, 0.01);
  EXPECT_NEAR(turned[4].get<double>(), 44.86, 0.01);
}

TEST(FaceTest, TheJsonTextKeepsItsKeyOrderIdsAndNul) {
  Ptr<ML::Buffer> buffer(ML::make<TestBuffer>(234));
  Face::writeOvalsToJson(buffer, {}, {});
  EXPECT_EQ(bufferText(buffer), R"({"objects":[]})");
  Face::writeOvalsToJson(buffer, {{1.5f, 2, 3, 4, 0.25f}}, {7});
  const std::string text = bufferText(buffer);
  EXPECT_EQ(
      text.rfind(
          R"({"objects":[{"id":7,"oval":{"angle":0.25,"center":[1.5,2.0],"radius":[3.0,4.0]},"type":"face","x-spline":[)",
          0),
      0u)
      << text;
  const nlohmann::json untracked = Face::convertOvalsToJSON({{0, 0, 1, 1, 0}, {5, 5, 1, 1, 0}}, {});
  EXPECT_EQ(untracked["objects"][1]["id"], -1);
  const ovalRecord o{0, 0, 1, 1, 0};
  EXPECT_EQ(errorOf([&] {
              Face::convertOvalsToJSON({o, o, o}, {1, 2});
            }),
            "Plugin/Models/YOLO7/Face:171: Oval ids must be parallel array to ovals!");
}

TEST(FaceTest, TrackedAndSmoothedOvals) {
  YOLO7::TrackerConfiguration config;
  config.init_hits = 0;
  int next = 4;
  auto object = std::make_shared<YOLO7::TrackedObject>(
      config, YOLO7::Testing::reading(40, 30, 6, 9, 0.5f), [&] { return next++; });
  YOLO7::Testing::Y7Host host;
  host.intParams[RenderState::kTrackingMode] = 0;
  host.setInputFrame(0, YOLO7::Testing::markerFrame(128, 128, {}));
  RenderState rs(host, nullptr, YOLO7::Testing::modelInfo("markers"), 6,
                 {{"face", std::make_shared<Face>()}}, false);
  Face faces;
  faces.process(rs, std::vector<std::shared_ptr<YOLO7::TrackedObject>>{object});
  const nlohmann::json doc = nlohmann::json::parse(bufferText(rs.jsonOutput));
  EXPECT_EQ(doc["objects"][0]["id"], 4);
  EXPECT_EQ(doc["objects"][0]["oval"]["center"], nlohmann::json({40.0, 30.0}));

  // A chain of five: the middle weighs most; of another length it fails.
  std::vector<Face::FaceDetection> chain;
  for (int k = 0; k < 5; ++k)
    chain.emplace_back(face(10.0f * k, 0, 10.0f * k + 20, 20, {}, {}), 1, 1);
  const std::vector<float> kernel = YOLO7::Smoothing::get_gaussian_1d_kernel(1.0f);
  EXPECT_NEAR(Face::get_smoothed_oval(kernel, chain).centerX, 30.0f, 1e-4);
  chain.pop_back();
  EXPECT_EQ(errorOf([&] { Face::get_smoothed_oval(kernel, chain); }),
            "Plugin/Models/YOLO7/Tracker:250: !!");
}

TEST(ShapesTest, MaskRunsByPixelType) {
  const std::vector<YOLO7::pixelRun> runs = {{1, 2, 5, 1.0f}, {3, 0, 2, 0.5f}};
  const struct {
    ML::DataType type;
    float full, half;
  } cases[] = {{ML::DataType::U8, 255, 127},
               {ML::DataType::F16, 1.0f, 0.5f},
               {ML::DataType::F32, 1.0f, 0.5f}};
  for (const auto& c : cases) {
    const Ptr<TestImage> mask = TestImage::make(6, 4, c.type, ML::Image::R);
    YOLO7::fillRuns(mask, runs);
    EXPECT_EQ(mask->at(2, 1, 0), c.full);
    EXPECT_EQ(mask->at(4, 1, 0), c.full);
    EXPECT_EQ(mask->at(5, 1, 0), 0.0f);
    EXPECT_EQ(mask->at(1, 3, 0), c.half);
    EXPECT_EQ(mask->at(2, 3, 0), 0.0f);
  }
}

TEST(LicensePlateTest, CornersGrowByTheShapeScales) {
  const Detection d = plate({{0, 0}, {100, 0}, {100, 20}, {0, 20}});
  const struct {
    float sx, sy;
    std::vector<float> corners;  // tl, tr, bl, br as x, y
  } cases[] = {{1.0f, 1.0f, {0, 0, 100, 0, 0, 20, 100, 20}},
               {1.2f, 1.5f, {-20, -10, 120, -10, -20, 30, 120, 30}},
               {1.0f, 2.0f, {0, -20, 100, -20, 0, 40, 100, 40}}};
  for (const auto& c : cases) {
    const LicensePlateDetection p(d, c.sx, c.sy);
    const std::vector<float> got = {p.topLeft.x,     p.topLeft.y,    p.topRight.x,
                                    p.topRight.y,    p.bottomLeft.x, p.bottomLeft.y,
                                    p.bottomRight.x, p.bottomRight.y};
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.corners[i], 1e-4) << c.sx << " " << c.sy;
  }
  const nlohmann::json doc =
      LicensePlate::convertLpDetectionsToJSON({LicensePlateDetection(d, 1, 1)});
  EXPECT_EQ(
      doc.dump(),
      R"({"objects":[{"id":-1,"polygon":[[0.0,0.0],[100.0,0.0],[100.0,20.0],[0.0,20.0]],"type":"lp"}]})");
  EXPECT_EQ(
      errorOf([] {
        LicensePlateDetection(plate({{0, 0}, {1, 0}, {1, 1}}), 1, 1);
      }),
      "Plugin/Models/YOLO7/LicensePlate:10: must have 4 keypoints to intereperet detection as "
      "license plate");
}

TEST(LicensePlateTest, PlatesAreNeitherTrackedNorSmoothed) {
  YOLO7::Testing::Y7Host host;
  for (int f = -2; f <= 2; ++f) host.setInputFrame(f, YOLO7::Testing::markerFrame(128, 128, {}));
  host.intParams[RenderState::kTrackingMode] = 1;
  host.floatParams[RenderState::kSmoothingLevel] = 1.0f;
  auto context = ML::Testing::realModelContext();
  YOLO7::Context model(context, std::make_shared<ML::ModelCommon>(context));
  const ML::ModelInfo info = YOLO7::Testing::modelInfo("plates", "lp");
  EXPECT_EQ(errorOf([&] { model.render(host, nullptr, false, info, 8); }),
            "Plugin/Models/YOLO7/LicensePlate:74: TODO ! smoothing for license plates ! ");
  EXPECT_EQ(host.computeCount(), 5);  // the chains were built first

  RenderState rs(host, nullptr, info, 8, model.getObjectTypes(), true);
  LicensePlate plates;
  EXPECT_EQ(
      errorOf([&] { plates.process(rs, std::vector<std::shared_ptr<YOLO7::TrackedObject>>{}); }),
      "Plugin/Models/YOLO7/LicensePlate:69: TODO ! tracking for license plates ! ");
  EXPECT_EQ(errorOf([&] {
              plates.getTrackerReading(rs, plate({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
            }),
            "Plugin/Models/YOLO7/LicensePlate:79: TODO ! tracking for license plates ! ");
  EXPECT_NE(errorOf([&] {
              plates.getTrackerReading(rs, plate({{0, 0}}));
            }).find("must have 4 keypoints"),
            std::string::npos);
}

TEST(ShapesRenderTest, AFramesFacesReachTheJsonResult) {
  YOLO7::Testing::Y7Host host;
  host.intParams[RenderState::kTrackingMode] = 0;
  host.setInputFrame(0,
                     YOLO7::Testing::markerFrame(128, 128, {{8, 16, 48, 56}, {70, 20, 110, 60}}));
  auto context = ML::Testing::realModelContext();
  YOLO7::Context model(context, std::make_shared<ML::ModelCommon>(context));
  model.render(host, nullptr, false, YOLO7::Testing::modelInfo("markers"), 6);
  const nlohmann::json doc = nlohmann::json::parse(bufferText(host.lastBuffer));
  ASSERT_EQ(doc["objects"].size(), 2u);
  EXPECT_EQ(doc["objects"][0]["oval"]["center"], nlohmann::json({28.0, 36.0}));
  EXPECT_EQ(doc["objects"][0]["oval"]["radius"], nlohmann::json({20.0, 20.0}));
  EXPECT_EQ(doc["objects"][1]["id"], -1);
}

TEST(ShapesRenderTest, TheMaskHoldsTheFramesShapesAndNothingElse) {
  auto context = ML::Testing::realModelContext();
  YOLO7::Context model(context, std::make_shared<ML::ModelCommon>(context));
  const struct {
    const char* id;
    const char* type;
    std::vector<std::pair<int, int>> inside, outside;
  } cases[] = {
      // The oval of the box (8, 16)-(48, 56) and the plate of its corners.
      {"markers", "face", {{28, 36}, {12, 36}, {28, 20}}, {{9, 17}, {60, 36}, {28, 60}}},
      {"plates", "lp", {{28, 36}, {9, 17}, {46, 54}}, {{60, 36}, {28, 60}, {4, 4}}},
  };
  for (const auto& c : cases) {
    YOLO7::Testing::Y7Host host;
    host.intParams[RenderState::kTrackingMode] = 0;
    host.setInputFrame(0, YOLO7::Testing::markerFrame(128, 128, {{8, 16, 48, 56}}));
    host.setInputFrame(1, YOLO7::Testing::markerFrame(128, 128, {}));
    const ML::ModelInfo info = YOLO7::Testing::modelInfo(c.id, c.type);
    model.render(host, nullptr, false, info, 6);
    const Ptr<TestImage> mask = host.outputFor(0);
    for (const auto& [x, y] : c.inside)
      EXPECT_EQ(mask->at(x, y, 0), 255.0f) << c.type << " " << x << "," << y;
    for (const auto& [x, y] : c.outside)
      EXPECT_EQ(mask->at(x, y, 0), 0.0f) << c.type << " " << x << "," << y;

    // A frame without objects: whatever the mask held is cleared.
    host.frame = 1;
    host.getOutputImage(nullptr, 1, {0, -1});
    const Ptr<TestImage> empty = host.outputFor(1);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) empty->set(x, y, 0, 77);
    model.render(host, nullptr, false, info, 6);
    float most = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) most = std::max(most, empty->at(x, y, 0));
    EXPECT_EQ(most, 0.0f) << c.type;
    EXPECT_EQ(bufferText(host.lastBuffer), R"({"objects":[]})");
  }
}

}  // namespace
