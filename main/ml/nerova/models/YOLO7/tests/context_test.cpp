// The detection model's render flow on the real back end with the generated
// networks: what the render state asks of the host and refuses, the cache
// keys, decoding and the detection cache, the tracking walk with its
// progress, cancellation and resumption, and the registry's "y7".
#include "ml/nerova/models/YOLO7/context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ml/nerova/models/YOLO7/tests/yolo7fixture.h"
#include "ml/nerova/models/YOLO7/trackerjson.h"
#include "ml/nerova/plugincontext.h"
#include "ml/nerova/tests/mltest.h"
#include "testing/testutil.h"

namespace {

using ML::Ptr;
using ML::Testing::TestBuffer;
using ML::Testing::TestHost;
using YOLO7::RenderState;
using YOLO7::Testing::Marker;
using YOLO7::Testing::markerFrame;
using YOLO7::Testing::modelInfo;

// Holds one host and one model for the whole test, so detections and tracker states cached by one
// render are found by the next. Each test gets a fresh fixture and therefore starts with an empty
// cache.
class Y7Test : public testing::Test {
 protected:
  // Frames first .. last with two markers moving right by 6 pixels a frame.
  void movingMarkers(int first, int last) {
    for (int f = first; f <= last; ++f) {
      // The shift counts from the first frame: two frames later it is 12, and the upper marker
      // spans x from 20 to 52.
      const int dx = 6 * (f - first);
      host.setInputFrame(
          f, markerFrame(128, 128, {{8 + dx, 10, 40 + dx, 50}, {20 + dx, 70, 60 + dx, 110}}));
    }
  }
  void setMode(int mode, int start = 0) {
    host.intParams[RenderState::kTrackingMode] = mode;
    host.intParams[RenderState::kTrackingStartFrame] = start;
  }
  // The host's mode and the prepareOnly argument are set together, 3 for a prepare and 4 for a
  // render, so the two agree.
  void render(const ML::ModelInfo& info, int frame, bool prepareOnly = false) {
    host.frame = frame;
    host.mode = prepareOnly ? 3 : 4;
    model->render(host, nullptr, prepareOnly, info, 6);
  }
  // Building the state already makes its requests to the host, and these join the same call log.
  // Tests that compare counts therefore take their starting count right before or after this call.
  std::unique_ptr<RenderState> state(const ML::ModelInfo& info, int frame,
                                     bool prepareOnly = true) {
    host.frame = frame;
    host.mode = prepareOnly ? 3 : 4;
    return std::make_unique<RenderState>(host, nullptr, info, 6, model->getObjectTypes(),
                                         prepareOnly);
  }
  // The frames of the "input F 0 -1" calls, in order.
  std::vector<int> inputsAsked() {
    std::vector<int> frames;
    for (const std::string& c : host.calls())
      if (c.rfind("input ", 0) == 0) frames.push_back(std::stoi(c.substr(6)));
    return frames;
  }
  int callsStarting(const std::string& start) {
    int n = 0;
    for (const std::string& c : host.calls()) n += c.rfind(start, 0) == 0;
    return n;
  }
  // The tracker state the host's cache holds for the frame.
  std::shared_ptr<YOLO7::TrackerState> storedState(const ML::ModelInfo& info, int frame) {
    const auto rs = state(info, frame);
    const auto found = host.findCachedBuffer(nullptr, rs->getObjStateCacheKey(frame));
    if (!found.value) return nullptr;
    return YOLO7::decodeTrackerState(static_cast<const uint8_t*>(found.value->get()),
                                     found.value->size());
  }

  std::shared_ptr<ML::ModelContext> context = ML::Testing::realModelContext();
  std::shared_ptr<YOLO7::Context> model =
      std::make_shared<YOLO7::Context>(context, std::make_shared<ML::ModelCommon>(context));
  YOLO7::Testing::Y7Host host;
  const ML::ModelInfo markers = modelInfo("markers");
};

// The checks change one setting at a time and compare with the first pair of keys, so that each
// difference has a single cause.
TEST_F(Y7Test, CacheKeysNameTheFrameAndModelAndDigestTheRest) {
  setMode(2, -3);
  const auto rs = state(modelInfo("faces_v2"), -3);
  const std::string nms = ML::text(rs->getNmsCacheKey(-3));
  const std::string objs = ML::text(rs->getObjStateCacheKey(-3));
  EXPECT_EQ(nms.rfind("nms_out_-3_faces_v2_", 0), 0u) << nms;
  EXPECT_EQ(objs.rfind("objs_state_-3_faces_v2_", 0), 0u) << objs;
  // The digest is 16 lowercase hex digits, and nothing follows it.
  EXPECT_EQ(nms.size(), std::strlen("nms_out_-3_faces_v2_") + 16);
  EXPECT_EQ(nms.find_first_not_of("0123456789abcdef", nms.size() - 16), std::string::npos);

  // A moved rectangle changes both; another start frame only the state's.
  host.renderRect = {0, 0, 128, 64};
  const auto moved = state(modelInfo("faces_v2"), -3);
  EXPECT_NE(ML::text(moved->getNmsCacheKey(-3)), nms);
  EXPECT_NE(ML::text(moved->getObjStateCacheKey(-3)), objs);
  // The rectangle is put back before the start frame changes; otherwise the detection key would
  // differ for the wrong reason.
  host.renderRect = {0, 0, 128, 128};
  setMode(2, -5);
  const auto later = state(modelInfo("faces_v2"), -3);
  EXPECT_EQ(ML::text(later->getNmsCacheKey(-3)), nms);
  EXPECT_NE(ML::text(later->getObjStateCacheKey(-3)), objs);
  setMode(3, -3);
  // The start frame is again -3 here, so the tracking mode alone changes the state's key.
  EXPECT_NE(ML::text(state(modelInfo("faces_v2"), -3)->getObjStateCacheKey(-3)), objs);
}

TEST_F(Y7Test, DecodingMapsRecordsToTheRectangleAndKeepsOnlyConfidentOnes) {
  // The 1280 x 720 rectangle over a 640 x 640 tile scales x by 2 and y by 1.125, and its corner
  // adds 100 and 50.
  host.renderRect = {100, 50, 1380, 770};
  setMode(0);
  const auto rs = state(modelInfo("markers", "face", 640, 640), 0);
  Ptr<ML::Buffer> buffer(ML::make<TestBuffer>(rs->nmsBufferBytes));
  // 256 records of 6 + 3 * 5 = 21 floats at 4 bytes each.
  EXPECT_EQ(rs->nmsBufferBytes, 21504u);
  auto* records = static_cast<float*>(buffer->get());
  // The threshold is strict: 0.25 itself is dropped and 0.2501 kept. NaN must be dropped as well,
  // which holds for a test of the form "greater than", since every ordered comparison with NaN is
  // false.
  const float confidences[] = {0.9f, 0.25f, 0.2501f, std::nanf("")};
  for (int r = 0; r < 4; ++r) {
    float* rec = records + r * rs->recordFloats;
    rec[2] = rec[3] = 320;
    rec[4] = confidences[r];
    rec[5] = 3;
    rec[6] = 160, rec[7] = 32, rec[8] = 0.5f;
  }
  const auto found = model->getDetections(*rs, buffer);
  ASSERT_EQ(found.size(), 2u);
  const YOLO7::Detection& d = found[0];
  // The far corner comes from 320 * 2 + 100 = 740 and 320 * 1.125 + 50 = 410.
  EXPECT_EQ((std::vector<float>{d.x0, d.y0, d.x1, d.y1}), (std::vector<float>{100, 50, 740, 410}));
  EXPECT_EQ(d.classValue, 3.0f);
  ASSERT_EQ(d.keypoints.size(), 5u);
  // The keypoint takes the same mapping as the box: 160 * 2 + 100 = 420, and 32 * 1.125 + 50 = 86.
  EXPECT_EQ(d.keypoints[0].x, 420.0f);
  EXPECT_EQ(d.keypoints[0].y, 86.0f);
  EXPECT_EQ(d.keypoints[0].confidence, 0.5f);
  // This is the third record: dropping the second closes the gap and keeps the order.
  EXPECT_EQ(found[1].confidence, 0.2501f);

  EXPECT_EQ(errorOf([&] { model->getDetections(*rs, Ptr<ML::Buffer>()); }),
            "Plugin/Models/YOLO7/Context:201: NMS detections buffer nullptr??");
  // One float short: a buffer of the wrong size is refused before its records are used.
  Ptr<ML::Buffer> cut(ML::make<TestBuffer>(rs->nmsBufferBytes - 4));
  EXPECT_NE(errorOf([&] { model->getDetections(*rs, cut); }).find("expected 21504"),
            std::string::npos);
}

TEST_F(Y7Test, AFrameIsDetectedOnceAndASecondRenderRunsNoNetwork) {
  host.setInputFrame(5, markerFrame(128, 128, {{8, 16, 48, 72, 0.9f}, {70, 20, 120, 60, 0.6f}}));
  setMode(0);
  render(markers, 5);
  // Detector and suppression together count as one computation, because the cached value is the
  // suppressed records.
  EXPECT_EQ(host.computeCount(), 1);
  const auto rs = state(markers, 5, false);
  // The state finds the stored records while it is being built, which is why the frame is absent
  // from the list to detect.
  ASSERT_EQ(rs->cachedDetections.count(5), 1u);
  EXPECT_TRUE(rs->framesToDetect.empty());
  const auto found = model->getDetections(*rs, 5);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ((std::vector<float>{found[0].x0, found[0].y0, found[0].x1, found[0].y1}),
            (std::vector<float>{8, 16, 48, 72}));
  EXPECT_NEAR(found[1].confidence, 0.6f, 1e-6);

  // Taken after the state above was built, so that its own requests don't count toward the second
  // render.
  const int before = static_cast<int>(inputsAsked().size());
  render(markers, 5);
  EXPECT_EQ(host.computeCount(), 1);
  EXPECT_EQ(static_cast<int>(inputsAsked().size()), before);  // no image either
  // The second render writes the same faces from the cached records.
  const std::string text(static_cast<const char*>(host.lastBuffer->get()));
  EXPECT_EQ(nlohmann::json::parse(text)["objects"].size(), 2u);
}

// Boxes once read half a pixel low in y on a 256 x 192 frame at exec 128.
// Neither the resample (pixel centres, as torch's align_corners=False) nor
// the mapping (scale alone) shifts anything: edges on the exec grid (every
// 2 frame pixels in x, every 1.5 in y) come back exact, and an edge between
// two grid lines comes back at the nearer one, within half an exec pixel
// (0.75 frame pixels in y), above as often as below.
TEST_F(Y7Test, BoxesComeBackWhereTheExecGridPutsTheirEdges) {
  host.renderRect = {0, 0, 256, 192};
  const std::vector<Marker> boxes = {
      {20, 31, 60, 71}, {100, 39, 160, 99}, {180, 120, 240, 171}, {30, 130, 90, 170}};
  host.setInputFrame(0, markerFrame(256, 192, boxes));
  setMode(0);
  render(markers, 0);
  const auto rs = state(markers, 0, false);
  auto found = model->getDetections(*rs, 0);
  ASSERT_EQ(found.size(), boxes.size());
  // Both lists are sorted by left edge, which differs for every box, so the comparison doesn't
  // depend on the order the suppression returns.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.x0 < b.x0; });
  std::vector<Marker> want = boxes;
  std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.x0 < b.x0; });
  // The nearest exec grid line of each frame edge, in frame pixels.
  const auto onGrid = [](float edge, float step) { return std::round(edge / step) * step; };
  double shift = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    // All horizontal edges are even, so they fall on the 2-pixel grid and no rounding is involved.
    EXPECT_EQ(found[i].x0, float(want[i].x0));
    EXPECT_EQ(found[i].x1, float(want[i].x1));
    EXPECT_FLOAT_EQ(found[i].y0, onGrid(float(want[i].y0), 1.5f));
    EXPECT_FLOAT_EQ(found[i].y1, onGrid(float(want[i].y1), 1.5f));
    EXPECT_LE(std::fabs(found[i].y0 - want[i].y0), 0.75f);
    EXPECT_LE(std::fabs(found[i].y1 - want[i].y1), 0.75f);
    shift += (found[i].y0 - want[i].y0) + (found[i].y1 - want[i].y1);
  }
  // Averages the signed error over both vertical edges of every box. Roundings up and down cancel
  // here, whereas a constant half-pixel shift would give 0.5 and fail.
  EXPECT_NEAR(shift / (2.0 * want.size()), 0.0, 0.2);  // no constant offset
}

TEST_F(Y7Test, FewerThanOneCandidateGivesZerosWithoutRunningTheSuppression) {
  // "emptycheck" suppresses by failing: only a frame with markers reaches it.
  const ML::ModelInfo info = modelInfo("emptycheck");
  host.setInputFrame(1, markerFrame(128, 128, {}));
  host.setInputFrame(2, markerFrame(128, 128, {{10, 10, 60, 60}}));
  setMode(0);
  // Finishing without an error is itself the proof that the suppression was not run for the empty
  // frame.
  render(info, 1);
  const auto rs = state(info, 1);
  const auto buffer = host.findCachedBuffer(nullptr, rs->getNmsCacheKey(1)).value;
  ASSERT_TRUE(buffer);
  const auto* bytes = static_cast<const uint8_t*>(buffer->get());
  // The zeros are stored like any other result, so the empty frame counts as detected; their
  // confidence of 0 lies below the threshold, so they decode to no detections.
  EXPECT_TRUE(std::all_of(bytes, bytes + buffer->size(), [](uint8_t b) { return b == 0; }));
  EXPECT_NE(errorOf([&] { render(info, 2); }).find("Error running model"), std::string::npos);
  // One candidate is enough: a marker around a single sample point (4, 4).
  host.setInputFrame(3, markerFrame(128, 128, {{1, 1, 9, 9}}));
  EXPECT_NE(errorOf([&] { render(info, 3); }).find("Error running model"), std::string::npos);
}

TEST_F(Y7Test, TileSidesMustBeMultiplesOf64) {
  host.renderRect = {0, 0, 600, 640};
  host.setInputFrame(0, markerFrame(600, 640, {}));
  setMode(0);
  // The width is at fault: 600 is 9 * 64 + 24, while 640 is 10 * 64. The message puts the width
  // first.
  EXPECT_EQ(errorOf([&] { render(modelInfo("markers", "face", 640, 600), 0); }),
            "Plugin/Models/YOLO7/TempState:16: invalid exec shape for face detection model: "
            "600x640 - both dimensions must be divisible by 64!");
}

TEST_F(Y7Test, TheTrackingWalkGoesTowardTheStartAndStopsAtACachedState) {
  movingMarkers(7, 12);
  setMode(2, 7);
  auto rs = state(markers, 10);
  // The list runs from the current frame to the start frame, the reverse of the order in which the
  // states are later computed.
  EXPECT_EQ(rs->framesToTrack, (std::vector<int>{10, 9, 8, 7}));
  EXPECT_EQ(rs->framesToDetect, (std::vector<int>{10, 9, 8, 7}));
  EXPECT_EQ(inputsAsked(), (std::vector<int>{10, 9, 8, 7}));

  render(markers, 8);  // stores the states of 7 and 8
  const int before = static_cast<int>(host.calls().size());
  rs = state(markers, 10);
  // The state of frame 8 already contains what frame 7 contributed, so the walk needs nothing
  // beyond it.
  EXPECT_EQ(rs->framesToTrack, (std::vector<int>{10, 9}));
  ASSERT_EQ(rs->cachedTrackerStates.size(), 1u);
  EXPECT_EQ(rs->cachedTrackerStates.begin()->first, 8);
  const std::vector<std::string> calls = host.calls();
  // Frame 7's state is cached too, but the walk must end at 8 without asking for it.
  for (size_t i = before; i < calls.size(); ++i)
    EXPECT_EQ(calls[i].find("objs_state_7_"), std::string::npos) << calls[i];

  // The start frame is part of the state's key, so the states stored for start 7 don't end this
  // walk, which now goes upward.
  setMode(2, 12);
  EXPECT_EQ(state(markers, 10)->framesToTrack, (std::vector<int>{10, 11, 12}));
}

TEST_F(Y7Test, AppearanceTrackingFetchesTheImageOfEveryStepEvenWithCachedDetections) {
  movingMarkers(9, 10);
  setMode(0);
  // These two renders fill the detection cache for both frames, so an image requested later can
  // only be for the appearance step.
  render(markers, 10);
  render(markers, 9);
  setMode(3, 9);
  const int before = static_cast<int>(inputsAsked().size());
  const auto rs = state(markers, 10);
  EXPECT_TRUE(rs->framesToDetect.empty());
  const std::vector<int> asked = inputsAsked();
  // Only the requests made since the count was taken are compared, in walk order from the current
  // frame to the start.
  EXPECT_EQ(std::vector<int>(asked.begin() + before, asked.end()), (std::vector<int>{10, 9}));
}

TEST_F(Y7Test, SmoothingWindowsAndLevels) {
  for (int f = -4; f <= 4; ++f) host.setInputFrame(f, markerFrame(128, 128, {}));
  setMode(1);
  const struct {
    float level;
    int window;
  } windows[] = {{0.25f, 3}, {1.0f, 5}, {2.0f, 7}, {2.5f, 9}};
  for (const auto& w : windows) {
    host.floatParams[RenderState::kSmoothingLevel] = w.level;
    const int before = callsStarting("find nms_out_");
    const auto rs = state(markers, 0);
    // One cache lookup is made per frame of the window.
    EXPECT_EQ(callsStarting("find nms_out_") - before, w.window) << w.level;
    // No detection is cached yet, so the list starts at the window's first frame, for example -4
    // for a window of 9.
    EXPECT_EQ(rs->framesToDetect.front(), -(w.window / 2)) << w.level;
  }
  host.floatParams[RenderState::kSmoothingLevel] = 1.0f;
  const int before = static_cast<int>(inputsAsked().size());
  state(markers, 0);
  const std::vector<int> asked = inputsAsked();
  EXPECT_EQ(std::vector<int>(asked.begin() + before, asked.end()),
            (std::vector<int>{-2, -1, 0, 1, 2}));

  host.floatParams[RenderState::kSmoothingLevel] = 2.6f;
  EXPECT_EQ(errorOf([&] { state(markers, 0); }),
            "Plugin/Models/YOLO7/RenderState:126: smoothing level must be less than 2.500000 . "
            "returned value: 2.600000");
  host.floatParams[RenderState::kSmoothingLevel] = 0.2f;
  EXPECT_EQ(errorOf([&] { state(markers, 0); }),
            "Plugin/Models/YOLO7/RenderState:125: smoothing level must be greater than 0.250000 "
            ". returned value: 0.200000");
  setMode(5);  // any other mode reads the level too, then detects per frame
  // The level is still the refused 0.2, which is what makes this mode fail.
  EXPECT_NE(errorOf([&] { state(markers, 0); }), "");
}

// A host that offers the colourised output without a mask.
class NoMaskHost : public TestHost {
 public:
  // A request for kind 0 gets an empty result. Any other kind is passed on as a kind 0 request, so
  // the base host supplies an image for the colour output.
  ML::Result<Ptr<ML::Image>> getOutputImage(MLCallContext* c, int32_t f,
                                            ML::Plugin::ImageSelector s) override {
    if (s.kind == 0) return {};
    sharedOutput = true;
    return TestHost::getOutputImage(c, f, {0, -1});
  }
};

TEST_F(Y7Test, RefusalsNameTheirCause) {
  setMode(3, 0);
  host.setInputFrame(0, markerFrame(128, 128, {}));
  // The "lp" type is refused in mode 3 only: the same model passes in mode 1 below.
  EXPECT_EQ(
      errorOf([&] { state(modelInfo("plates", "lp"), 0); }),
      "Plugin/Models/YOLO7/RenderState:75: Advanced/motion only supported for face detection!");
  setMode(1);
  // Mode 1 reads the level, so it needs a value in range; otherwise that error would come up
  // instead of the one under test.
  host.floatParams[RenderState::kSmoothingLevel] = 1.0f;
  EXPECT_EQ(errorOf([&] { state(modelInfo("plates", "lp"), 0); }), "");
  EXPECT_EQ(errorOf([&] { state(modelInfo("cars", "car"), 0); }),
            "Plugin/Models/YOLO7/RenderState:63: unknown object detection type: car");

  // Each broken variant is a copy of the fixture's model info, so one damaged entry doesn't carry
  // over to the next check.
  ML::ModelInfo noType = markers;
  noType.params.erase("object_type");
  EXPECT_NE(errorOf([&] { state(noType, 0); }).find("\"object_type\" is missing"),
            std::string::npos);
  setMode(2, 0);
  ML::ModelInfo noReid = markers;
  noReid.params["tracking_config"].erase("reid_name");
  EXPECT_NE(errorOf([&] { state(noReid, 0); }).find("\"reid_name\" is missing"), std::string::npos);
  ML::ModelInfo badExec = markers;
  // The text "112" is not converted to a number; the entry must be an integer in the JSON itself.
  badExec.params["tracking_config"]["reid_execH"] = "112";
  EXPECT_NE(errorOf([&] { state(badExec, 0); }).find("\"reid_execH\" must be an integer"),
            std::string::npos);

  host.outputFormat = ML::Image::RGB;  // the mask of a frame not asked for yet
  EXPECT_EQ(errorOf([&] { state(markers, 1); }),
            "Plugin/Models/YOLO7/RenderState:53: Face detection output image should be single "
            "channel mask! (ML::Image::ChannelFormat::R)");

  NoMaskHost noMask;
  noMask.renderRect = host.renderRect;
  EXPECT_EQ(
      errorOf([&] { RenderState(noMask, nullptr, markers, 6, model->getObjectTypes(), true); }),
      "Plugin/Models/YOLO7/RenderState:58: Output mask is required to render colorized output!");
  // No integer parameter was requested, so the refusal comes before the state reads its tracking
  // mode.
  for (const std::string& c : noMask.calls()) EXPECT_NE(c.rfind("int ", 0), 0u) << c;
}

TEST_F(Y7Test, APrepareMakesTheRendersRequestsAndNothingElse) {
  movingMarkers(8, 10);
  setMode(2, 8);
  render(markers, 10, true);
  const std::vector<std::string> prepared = host.calls();
  // A prepare only makes requests: no network runs, nothing is stored and no progress is reported.
  EXPECT_EQ(host.computeCount(), 0);
  EXPECT_EQ(host.cachedCount(), 0);
  EXPECT_TRUE(host.progress().empty());
  EXPECT_TRUE(model->getObjectTypes().count("face"));
  render(markers, 10);
  const std::vector<std::string> rendered = host.calls();
  // The log now holds the prepare's calls followed by the render's. A render has to make more
  // calls than the prepare did, and this also keeps the second range below within the log.
  ASSERT_GT(rendered.size(), 2 * prepared.size());
  EXPECT_EQ(std::vector<std::string>(rendered.begin() + prepared.size(),
                                     rendered.begin() + 2 * prepared.size()),
            prepared);
}

TEST_F(Y7Test, ProgressComesBeforeEachStepAndAtTheEnd) {
  movingMarkers(10, 12);
  setMode(2, 10);
  render(markers, 12);
  // Step k of three reports k / 3 before it starts, and 1 follows the last one.
  EXPECT_EQ(host.progress(), (std::vector<float>{0.0f, 1.0f / 3, 2.0f / 3, 1.0f}));
  EXPECT_EQ(host.computeCount(), 6);  // three detections, three states

  render(markers, 12);  // the state of frame 12 is cached: nothing to step or store
  EXPECT_EQ(host.progress().size(), 4u);
  EXPECT_EQ(host.computeCount(), 6);

  setMode(2, 11);  // another start: a walk of its own
  render(markers, 11);
  // The walk for start 11 has a single step, so it adds just 0 and 1 to the four earlier values.
  EXPECT_EQ(host.progress(), (std::vector<float>{0.0f, 1.0f / 3, 2.0f / 3, 1.0f, 0.0f, 1.0f}));
}

TEST_F(Y7Test, AfterACancelTheNextRenderResumesFromTheLastStoredState) {
  movingMarkers(10, 14);
  setMode(2, 10);
  // The first check lets the step for frame 10 run and store its state; the second one throws
  // before frame 11 is stepped.
  host.cancelAtCheck = 2;
  host.frame = 14;
  EXPECT_THROW(model->render(host, nullptr, false, markers, 6), ML::CancellationException);
  EXPECT_EQ(host.progress(), std::vector<float>{0.0f});
  // The cancel must be disarmed before the resumed render, which has to run to its end.
  host.cancelAtCheck = 0;
  ASSERT_TRUE(storedState(markers, 10));
  EXPECT_FALSE(storedState(markers, 11));
  render(markers, 14);
  // The leading 0 belongs to the cancelled render. The resumed one has four steps left, frames 11
  // to 14, so its progress moves by quarters.
  EXPECT_EQ(host.progress(), (std::vector<float>{0.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(Y7Test, TrackedMarkersKeepTheirIdsForwardAndBackward) {
  movingMarkers(20, 24);
  // The same five frames are walked in both directions. The start frame separates their cached
  // states, so the second walk can't reuse those of the first.
  for (const int start : {20, 24}) {
    setMode(2, start);
    const int end = start == 20 ? 24 : 20;
    render(markers, end);
    const auto s = storedState(markers, end);
    ASSERT_TRUE(s);
    const auto active = s->get_active_objects({});
    ASSERT_EQ(active.size(), 2u) << start;
    // Identifiers 1 and 2 were given out and no third, so neither marker was lost and started anew
    // on the way.
    EXPECT_EQ(s->next_id, 3) << start;
    // Object 1 is the upper marker; the filter stays near its centre,
    // lagging a little behind (it starts at rest; the markers move 6 pixels
    // a frame).
    const int dx = 6 * (end - 20), behind = end > start ? -1 : 1;
    EXPECT_EQ(active[0]->id, 1);
    EXPECT_NEAR(active[0]->filter_state.current_estimate.pos[0], 24 + dx + behind * 3.2, 0.5);
    EXPECT_NEAR(active[0]->filter_state.current_estimate.pos[1], 30, 0.5);
    EXPECT_NEAR(active[1]->filter_state.current_estimate.pos[0], 40 + dx + behind * 3.2, 0.5);
    EXPECT_NEAR(active[1]->filter_state.current_estimate.pos[1], 90, 0.5);
    // Five frames were walked and the age is 4: the frame in which the object first appeared adds
    // nothing.
    EXPECT_EQ(active[1]->age, 4);
  }
}

TEST_F(Y7Test, UpTo32FramesToTrackTheImagesComeFirst) {
  for (int f = 0; f <= 32; ++f) host.setInputFrame(f, markerFrame(128, 128, {}));
  setMode(2, 0);
  // With start 0 these give 32 and 33 frames to track, the two sides of the limit.
  for (const int current : {31, 32}) {
    host.frame = current;
    const auto rs = state(markers, current, false);
    EXPECT_EQ(rs->framesToTrack.size(), size_t(current + 1));
    EXPECT_EQ(rs->fetchesImagesAtStep(), current == 32) << current;
    // The images are either all held by the state or none of them are; there is no partial set.
    EXPECT_EQ(rs->inputImages.size(), current == 32 ? 0u : size_t(current + 1)) << current;
  }
}

TEST_F(Y7Test, AFarStartFetchesEachImageAtItsStep) {
  for (int f = 0; f <= 40; ++f) host.setInputFrame(f, markerFrame(128, 128, {}));
  setMode(2, 0);
  render(markers, 40, true);
  EXPECT_EQ(inputsAsked().size(), 41u);  // a prepare still names every image
  // The prepare's calls stay at the front of the log, so the search for the render's calls begins
  // after them.
  const int prepared = static_cast<int>(host.calls().size());
  render(markers, 40);
  const std::vector<std::string> calls = host.calls();
  // Frame 0's image comes after all probes and just before its detection.
  int firstInput = -1, lastFind = -1, firstCompute = -1;
  for (int i = prepared; i < static_cast<int>(calls.size()); ++i) {
    if (calls[i].rfind("input ", 0) == 0 && firstInput < 0) firstInput = i;
    if (calls[i].rfind("find ", 0) == 0) lastFind = i;
    if (calls[i].find(" computed") != std::string::npos && firstCompute < 0) firstCompute = i;
  }
  // All cache lookups come first, since they decide how far back the walk has to go.
  EXPECT_GT(firstInput, lastFind);
  EXPECT_LT(firstInput, firstCompute);
  // The steps begin at the start frame, the far end of the list, because each later state builds
  // on the one before.
  EXPECT_EQ(calls[firstInput], "input 0 0 -1");
  const auto second = std::find(calls.begin() + prepared, calls.end(), "input 1 0 -1");
  // Image 1 is requested only after a network has run for frame 0, so at this distance the images
  // are not collected in advance.
  EXPECT_GT(second - calls.begin(), firstCompute);
  EXPECT_EQ(host.progress().back(), 1.0f);
}

TEST(Y7RegistryTest, ThePluginContextMakesTheDetectionModel) {
  const std::string models = MakeTempDir("y7registry");
  // The configuration lists a single detection model, which is written to its own temporary
  // directory so that the test doesn't depend on installed models.
  std::ofstream(models + "/face_detection_config.json")
      << nlohmann::json({{"availableModels", {YOLO7::Testing::modelRecord("markers")}}}).dump();
  ML::PluginContext plugin(models, MakeTempDir("y7cache"), ML_SDK);
  TestHost host;
  host.targetValue = 6;
  // Mode 3 goes with the prepare requested below, which is enough to show which model was created
  // without running a network.
  host.mode = 3;
  host.intParams[RenderState::kTrackingMode] = 0;
  host.renderRect = {0, 0, 128, 128};
  host.setInputFrame(0, markerFrame(128, 128, {}));
  EXPECT_EQ(errorOf([&] { plugin.render(host, nullptr, true); }), "");
  EXPECT_GE(host.callIndex("int 502"), 0);  // the detection model read its mode
}

}  // namespace
