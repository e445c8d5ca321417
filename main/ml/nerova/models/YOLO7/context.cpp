/*
 * Turns a render request into the objects of the current frame and hands them to the object type.
 * The tracker, the smoothing window and the single-frame route all draw their input from
 * getDetections, which takes a frame's records from the render state or asks the host's cache,
 * with getDetectionsNMS as the computation behind it. Tracker states are stored through the same
 * cache, keyed by frame. Networks and tensors are made on first use and kept in members that have
 * no lock of their own, so render holds its mutexes around the code that reaches them.
 */
#include "ml/nerova/models/YOLO7/context.h"

#include <cstring>

#include "ml/nerova/mlparallel.h"
#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/YOLO7/face.h"
#include "ml/nerova/models/YOLO7/licenseplate.h"
#include "ml/nerova/models/YOLO7/smoothing.h"
#include "ml/nerova/models/YOLO7/trackerjson.h"
#include "ml/nerova/models/YOLO7/util.h"

namespace YOLO7 {

namespace {

constexpr const char* kSource = kContextSource;

}  // namespace

// The base class is initialised before the members, so tensorType reads the inherited
// modelContext; the context parameter has been moved from by then. The object types are registered
// here because render passes the table to every RenderState.
Context::Context(std::shared_ptr<ML::ModelContext> context, std::shared_ptr<ML::ModelCommon> common)
    : ModelBase(std::move(context), std::move(common)),
      tensorType(modelContext->context->supportsFp16() ? ML::DataType::F16 : ML::DataType::F32) {
  registerObjectType<Face>();
  registerObjectType<LicensePlate>();
}

void Context::render(ML::Plugin::Host& host, MLCallContext* c, bool prepareOnly,
                     const ML::ModelInfo& info, ML::Plugin::Target target) {
  // Held first and for the whole call, since the lazily filled maps and pointers of this object
  // are changed further down. The model context's mutex is taken second, and a prepareOnly call
  // returns without waiting for it.
  std::lock_guard<std::mutex> hold(renderMutex);
  RenderState rs(host, c, info, target, objectTypes, prepareOnly);
  if (prepareOnly) return;
  std::lock_guard<std::mutex> networks(modelContext->mutex);
  const int32_t mode = rs.trackerConfig.tracking_mode;
  if (mode == 2 || mode == 3) {
    const std::shared_ptr<TrackerState> state = trackToCurrentFrame(rs);
    rs.objectType->process(rs, state->get_active_objects(rs.trackerConfig));
  } else if (mode == 1) {
    // Modes 2 and 3 pass tracked objects, mode 1 passes chains of detections and any other value
    // passes the plain detections of the current frame; the argument's type selects the process
    // overload.
    rs.objectType->process(rs, getSmoothingChains(rs));
  } else {
    rs.objectType->process(rs, getDetections(rs, rs.currentFrame));
  }
  // Comes last because it reads the mask that process has just drawn.
  if (rs.colorizedOutput) drawColorizedOutput(rs);
}

std::shared_ptr<TrackerState> Context::trackToCurrentFrame(const RenderState& rs) {
  // A state already held for the current frame ends the work here, with no detection or tracking
  // step.
  if (const auto it = rs.cachedTrackerStates.find(rs.currentFrame);
      it != rs.cachedTrackerStates.end())
    return it->second;
  std::shared_ptr<TrackerState> state;
  // framesToTrack runs from newest to oldest, so back() is the earliest frame. If that is
  // trackingStartFrame, tracking begins with a null state; otherwise it must continue from the
  // single cached state.
  const bool fresh = !rs.framesToTrack.empty() && rs.framesToTrack.back() == rs.trackingStartFrame;
  if (!fresh) {
    if (rs.cachedTrackerStates.size() != 1)
      fail(kSource, 49, "expected exactly 1 previous tracker state to initialize processing??");
    state = rs.cachedTrackerStates.begin()->second;
  }
  const size_t n = rs.framesToTrack.size();
  for (size_t i = 0; i < n; ++i) {
    if (rs.host.isCancelled(rs.callContext)) throw ML::CancellationException();
    rs.host.setProgress(rs.callContext, static_cast<float>(i) / static_cast<float>(n));
    // Walks the list backwards so that frames are tracked in ascending time, as each step builds
    // on the state before it. For {12, 11, 10}, i = 0 gives index 2, frame 10, and i = 2 gives
    // frame 12; the progress reported before the steps is 0, 1/3 and 2/3.
    const int frame = rs.framesToTrack[n - 1 - i];
    state = getNextTrackerState(rs, frame, state);
    rs.dropInputImage(frame);
  }
  rs.host.setProgress(rs.callContext, 1.0f);
  return state;
}

std::vector<std::vector<Detection>> Context::getSmoothingChains(const RenderState& rs) {
  const int n = Smoothing::get_gaussian_1d_kernel_size(rs.smoothingLevel);
  // An odd n centres the window on the current frame: n = 5 at frame 10 gives first = 8 and covers
  // frames 8 to 12.
  const int first = rs.currentFrame - n / 2;
  std::vector<std::vector<Detection>> frames;
  for (int g = first; g < first + n; ++g) frames.push_back(getDetections(rs, g));
  return Smoothing::get_chains_to_show(frames);
}

std::shared_ptr<TrackerState> Context::getNextTrackerState(const RenderState& rs, int frame,
                                                           std::shared_ptr<TrackerState> previous) {
  auto state = std::make_shared<TrackerState>(previous);
  const std::vector<Detection> detections = getDetections(rs, frame);
  std::vector<TrackedObjectReading> readings;
  readings.reserve(detections.size());
  // Readings keep the order of the detections, so index i means the same object in both lists when
  // addReIdEmbeddings receives them.
  for (const Detection& d : detections) readings.push_back(rs.objectType->getTrackerReading(rs, d));
  if (rs.trackerConfig.tracking_mode == 3)
    addReIdEmbeddings(rs, frame, rs.inputImage(frame), detections, readings);
  state->update(rs.trackerConfig, *getKalmanBackend(rs), readings);

  const std::vector<uint8_t> bytes = encodeTrackerState(*state);
  // Only borrows the encoded bytes. Both locals must outlive the getCachedBuffer call, during
  // which copyStateToCache reads them through callData.
  StoredState stored{bytes.data(), bytes.size()};
  ML::Util::getResultOrThrow(
      rs.host.getCachedBuffer(rs.callContext, &stored, rs.getObjStateCacheKey(frame), bytes.size(),
                              copyStateToCache),
      kSource, 195);
  return state;
}

ML::Result<ML::Void> Context::copyStateToCache(MLCallContext*, void* callData,
                                               const ML::Ptr<ML::Buffer>& buffer) {
  try {
    const auto* stored = static_cast<const StoredState*>(callData);
    // A host buffer shorter than asked for is refused, never overrun.
    if (!buffer || buffer->size() < stored->second)
      throw std::runtime_error("cache buffer too small for the tracker state");
    std::memcpy(buffer->get(), stored->first, stored->second);
    return {};
  } catch (...) {
    // The failure goes back as a result with its text, because the caller of this function is the
    // host; getResultOrThrow on the near side deals with it.
    return ML::failure<ML::Void>(ML::Util::getFileLinePrefix(kSource, 186) +
                                 ML::Util::getCurrentErrorMessage());
  }
}

std::vector<Detection> Context::getDetections(const RenderState& rs, int frame) {
  if (const auto it = rs.cachedDetections.find(frame); it != rs.cachedDetections.end())
    return getDetections(rs, it->second);
  // Made before the host's cache is asked: a tile shape the detector cannot
  // take fails with its own message, not as a failed computation.
  getTempState(rs);
  // Lives on this stack frame and points at rs, so it is valid only while getCachedBuffer runs.
  NmsCall call{this, &rs, frame};
  const ML::Ptr<ML::Buffer> buffer = ML::Util::getResultOrThrow(
      rs.host.getCachedBuffer(rs.callContext, &call, rs.getNmsCacheKey(frame), rs.nmsBufferBytes,
                              getDetectionsNMS_static),
      kSource, 227);
  return getDetections(rs, buffer);
}

std::vector<Detection> Context::getDetections(const RenderState& rs, ML::Ptr<ML::Buffer> nms) {
  if (!nms) fail(kSource, 201, "NMS detections buffer nullptr??");
  // A cached entry of another length (a host that lost or cut it) is
  // refused rather than read past its end.
  if (nms->size() < rs.nmsBufferBytes)
    fail(kSource, 202,
         "NMS detections buffer holds " + std::to_string(nms->size()) + " bytes, expected " +
             std::to_string(rs.nmsBufferBytes));
  // Shapes are (height, width), hence second for x and first for y. A render rectangle 1920 wide
  // over a detector 640 wide gives scaleX = 3, so a detector distance of 10 becomes 30 frame
  // pixels.
  const float scaleX = static_cast<float>(rs.renderRect.x1 - rs.renderRect.x0) /
                       static_cast<float>(rs.detectorShape.second);
  const float scaleY = static_cast<float>(rs.renderRect.y1 - rs.renderRect.y0) /
                       static_cast<float>(rs.detectorShape.first);
  const auto* records = static_cast<const uint8_t*>(nms->get());
  std::vector<Detection> detections;
  for (int r = 0; r < RenderState::kNmsRecords; ++r) {
    // Record r starts at r * recordBytes, so nmsBufferBytes has to cover kNmsRecords records. The
    // cache keeps raw records; mapping and the confidence threshold are applied at each decoding.
    Detection d(rs.objectType->numKeypoints, records + r * rs.recordBytes, rs.renderRect.x0,
                rs.renderRect.y0, scaleX, scaleY);
    if (d.confidence > rs.objectType->minConfidence) detections.push_back(std::move(d));
  }
  return detections;
}

// Runs inside a render that already holds both mutexes. It must not lock them again, since
// std::mutex is not recursive.
ML::Result<ML::Void> Context::getDetectionsNMS_static(MLCallContext*, void* callData,
                                                      const ML::Ptr<ML::Buffer>& buffer) {
  // Called back by the host across the library boundary: no exception may
  // cross it, a cancellation travels as its status.
  try {
    const auto* call = static_cast<const NmsCall*>(callData);
    call->context->getDetectionsNMS(buffer, *call->state, call->frame);
    return {};
  } catch (const ML::CancellationException&) {
    return ML::failure<ML::Void>("Render Cancelled", 1);
  } catch (...) {
    return ML::failure<ML::Void>(ML::Util::getCurrentErrorMessage());
  }
}

void Context::getDetectionsNMS(ML::Ptr<ML::Buffer> out, const RenderState& rs, int frame) {
  const std::shared_ptr<TempState> t = getTempState(rs);
  const std::shared_ptr<ML::BackendModel> detector = getModelMain(*rs.modelInfo);
  const std::shared_ptr<ML::BackendModel> nms = getModelNMS(*rs.modelInfo);
  // The size is checked before the networks run, because both branches below write through the raw
  // pointer.
  if (!out || out->size() < rs.nmsBufferBytes)
    fail(kSource, 240, "cache buffer too small for the frame's detections");
  const ML::Ptr<ML::Image> image = rs.inputImage(frame);  // keeps the view's pixels alive
  modelCommon->imageToTensor(ML::ImageImp::makeNewImageView(image, rs.renderRect),
                             t->imageTensorFormat, t->imageTensor);
  detector->run({t->imageTensor}, {t->rawDetections, t->candidateCount}, -1);
  float count = 0;
  t->candidateCount->get(&count);
  // Without a candidate the suppression network is skipped. The buffer must still be filled, as
  // the host keeps it as this frame's entry and later reads decode all its records. A NaN count
  // fails the comparison and takes the zero branch too.
  if (count >= 1.0f) {
    nms->run({t->rawDetections}, {t->nmsDetections}, -1);
    t->nmsDetections->get(out->get());
  } else {
    std::memset(out->get(), 0, rs.nmsBufferBytes);
  }
}

std::shared_ptr<TempState> Context::getTempState(const RenderState& rs) {
  // Covers what tells one tensor set from another, for example "640x384-5" for height 640, width
  // 384 and 5 keypoints. Returning to an earlier combination finds its tensors again.
  const std::string key = std::to_string(rs.tileShape.first) + "x" +
                          std::to_string(rs.tileShape.second) + "-" +
                          std::to_string(rs.objectType->numKeypoints);
  std::shared_ptr<TempState>& t = tempStates[key];
  if (!t) t = std::make_shared<TempState>(modelContext, rs, tensorType);
  return t;
}

namespace {

// A failed load leaves no entry, so the next use tries again.
std::shared_ptr<ML::BackendModel> loadOnce(
    std::unordered_map<std::string, std::shared_ptr<ML::BackendModel>>& models,
    ML::ModelContext& context, const std::string& id, const char* suffix) {
  // The key is the bare id without the suffix, so detector and suppression networks of one model
  // need the separate maps their callers pass.
  if (const auto it = models.find(id); it != models.end()) return it->second;
  auto model = context.loadModel(id + suffix, "");
  models.emplace(id, model);
  return model;
}

}  // namespace

std::shared_ptr<ML::BackendModel> Context::getModelMain(const ML::ModelInfo& info) {
  return loadOnce(detectorModels, *modelContext, info.modelId, "_detector");
}

std::shared_ptr<ML::BackendModel> Context::getModelNMS(const ML::ModelInfo& info) {
  return loadOnce(nmsModels, *modelContext, info.modelId, "_nms");
}

std::shared_ptr<KalmanFilterBackendResources> Context::getKalmanBackend(const RenderState& rs) {
  if (!kalmanResources)
    kalmanResources =
        std::make_shared<KalmanFilterBackendResources>(modelContext, rs.trackerConfig.kalman_name);
  return kalmanResources;
}

}  // namespace YOLO7
