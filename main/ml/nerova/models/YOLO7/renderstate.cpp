/*
 * Gathers all that one render call needs from the host, almost entirely in the constructor:
 * outputs, object type and parameters first, then cache probes, then input images. The order
 * matters because the cache keys digest the render rectangle, the tile shape and, for tracker
 * states, the tracking settings, so these must be set before a probe builds a key. The probes sort
 * frames into cached results and work lists, and the lists decide which images are fetched.
 */
#include "ml/nerova/models/YOLO7/renderstate.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/models/YOLO7/smoothing.h"
#include "ml/nerova/models/YOLO7/trackerjson.h"
#include "ml/nerova/models/YOLO7/util.h"

namespace YOLO7 {

namespace {

constexpr const char* kSource = kRenderStateSource;

template <class T>
T unwrap(const ML::Result<T>& result, int line) {
  return ML::Util::getResultOrThrow(result, kSource, line);
}

// A model parameter of the configuration's "params", by key path; a
// missing one, or one of another JSON type, fails naming its key.
const nlohmann::json& modelParam(const ML::ModelInfo& info, std::initializer_list<const char*> path,
                                 bool (nlohmann::json::*isKind)() const noexcept, const char* kind,
                                 int line) {
  const nlohmann::json* v = &info.params;
  std::string name;
  for (const char* key : path) {
    // The name grows with the path, so a failure at the second step reads "tracking_config" ->
    // "reid_name" and shows how far the lookup came.
    name += (name.empty() ? "\"" : " -> \"") + std::string(key) + "\"";
    // This test must come before the indexing below: operator[] on a const JSON value cannot
    // insert a key, and using it with a missing one is undefined behaviour.
    if (!v->is_object() || !v->contains(key))
      fail(kSource, line, "model parameter " + name + " is missing");
    v = &(*v)[key];
  }
  if (!((*v).*isKind)()) fail(kSource, line, "model parameter " + name + " must be " + kind);
  return *v;
}

std::string stringParam(const ML::ModelInfo& info, std::initializer_list<const char*> path,
                        int line) {
  return modelParam(info, path, &nlohmann::json::is_string, "a string", line).get<std::string>();
}

int32_t intParam(const ML::ModelInfo& info, std::initializer_list<const char*> path, int line) {
  const nlohmann::json& v =
      modelParam(info, path, &nlohmann::json::is_number_integer, "an integer", line);
  // Large unsigned values are replaced by INT64_MAX before any signed conversion. Otherwise
  // 18446744073709551615 would be read as -1 and pass the range check.
  const int64_t n =
      v.is_number_unsigned() && v.get<uint64_t>() > INT32_MAX ? INT64_MAX : v.get<int64_t>();
  if (n < INT32_MIN || n > INT32_MAX)
    fail(kSource, line, "model parameter " + std::string(*(path.end() - 1)) + " is out of range");
  return static_cast<int32_t>(n);
}

// FNV-1a, 64 bits: stable across builds and processes, which the host's
// cache needs of its keys.
std::string digest16(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  // The bytes are taken as unsigned char, because a signed char of 0x80 or more would be
  // sign-extended and change the upper bits of the hash as well.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Sixteen digits and the NUL. The zero padding in the format keeps the length fixed even for
  // small hashes.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

bool isTracking(int32_t mode) { return mode == 2 || mode == 3; }

}  // namespace

RenderState::RenderState(ML::Plugin::Host& h, MLCallContext* c, const ML::ModelInfo& info,
                         ML::Plugin::Target, const ObjectTypeTable& objectTypes, bool prepareOnly)
    : host(h), callContext(c), modelInfo(&info) {
  currentFrame = host.getCurrentFrame(c);
  renderRect = unwrap(host.getRenderRect(c), 46);
  jsonOutput = unwrap(host.allocateBuffer(c, currentFrame, 234), 48);
  maskOutput = unwrap(host.getOutputImage(c, currentFrame, {0, -1}), 50);
  // Each image output is optional and is checked only when present. A colourised output without a
  // mask is refused below.
  if (maskOutput) {
    if (!ML::Util::rectACoversRectB(maskOutput->getRect(), renderRect))
      fail(kSource, 52,
           "Face detection output image should fully cover output rect retured by getROI");
    if (maskOutput->getChannelFormat() != ML::Image::R)
      fail(kSource, 53,
           "Face detection output image should be single channel mask! "
           "(ML::Image::ChannelFormat::R)");
  }
  colorizedOutput = unwrap(host.getOutputImage(c, currentFrame, {1, -1}), 56);
  if (colorizedOutput) {
    if (!maskOutput) fail(kSource, 58, "Output mask is required to render colorized output!");
    if (!ML::Util::rectACoversRectB(colorizedOutput->getRect(), renderRect))
      fail(kSource, 59,
           "Face detection output colorized image should fully cover output rect retured by "
           "getROI");
  }

  const std::string typeName = stringParam(info, {"object_type"}, 62);
  const auto type = objectTypes.find(typeName);
  if (type == objectTypes.end()) fail(kSource, 63, "unknown object detection type: " + typeName);
  objectType = type->second;
  // Read before the probes (the keys' digests hold it): a model without a
  // single tile size fails before it asks the cache anything.
  tileShape = detectorShape = info.getSingleTileSize();

  shapeScaleX = host.getParamFloat(c, kShapeScaleX);
  shapeScaleY = host.getParamFloat(c, kShapeScaleY);
  trackerConfig.tracking_mode = host.getParamInt(c, kTrackingMode, 0);

  const int32_t mode = trackerConfig.tracking_mode;
  // Mode 0 looks at the current frame alone. A cached detection buffer makes its input image
  // unnecessary, unless the colourised output asks for it further down.
  if (mode == 0) {
    const auto found = unwrap(host.findCachedBuffer(c, getNmsCacheKey(currentFrame)), 147);
    if (found) {
      cachedDetections[currentFrame] = found;
    } else {
      framesToDetect.push_back(currentFrame);
      inputImages[currentFrame] = checkInputImage(
          unwrap(host.getInputImage(c, currentFrame, renderRect, {0, -1}), 150), renderRect);
    }
  } else if (isTracking(mode)) {
    if (objectType->name != "face")
      fail(kSource, 75, "Advanced/motion only supported for face detection!");
    // The settings and the start frame are part of the state keys, so both must be read before
    // probeTracking looks anything up.
    readTrackingConfig();
    trackingStartFrame = host.getParamInt(c, kTrackingStartFrame, 0);
    probeTracking();
  } else {
    // Any mode other than 0, 2 and 3 arrives here, not just mode 1.
    smoothingLevel = host.getParamFloat(c, kSmoothingLevel);
    probeSmoothing();
  }

  if (mode != 0) {
    // Mode 3 needs the image of each frame it tracks, even where detections are cached; the other
    // modes need images only for frames still to be detected.
    const std::vector<int32_t>& needed = mode == 3 ? framesToTrack : framesToDetect;
    // A prepare-only call always requests the images here, since that is how the host learns of
    // them. In a render with 33 frames to track nothing is fetched at this point, while with 32
    // the needed images are all held.
    imagesAtStep =
        isTracking(mode) && !prepareOnly && framesToTrack.size() > kMaxHeldTrackingImages;
    if (!imagesAtStep)
      for (int32_t g : needed) fetchImage(g, 142);
  }
  // The colourised output needs the current frame's image even when its results are cached or
  // images are fetched step by step. The count test avoids asking the host twice.
  if (colorizedOutput && !inputImages.count(currentFrame)) fetchImage(currentFrame, 158);

  // With 5 keypoints a record has 21 floats or 84 bytes, and the buffer of 256 records takes 21504
  // bytes.
  recordFloats = recordFloatsFor(objectType->numKeypoints);
  recordBytes = static_cast<size_t>(recordFloats) * sizeof(float);
  nmsBufferBytes = kNmsRecords * recordBytes;
}

void RenderState::readTrackingConfig() {
  trackerConfig.kalman_name = stringParam(*modelInfo, {"tracking_config", "kalman_name"}, 70);
  trackerConfig.reid_execH = intParam(*modelInfo, {"tracking_config", "reid_execH"}, 71);
  trackerConfig.reid_execW = intParam(*modelInfo, {"tracking_config", "reid_execW"}, 72);
  trackerConfig.reid_name = stringParam(*modelInfo, {"tracking_config", "reid_name"}, 73);
  // Fixed in the tracking modes: every new object is confirmed at once.
  const TrackerConfiguration defaults;
  trackerConfig.match_threshold = defaults.match_threshold;
  trackerConfig.init_hits = 0;
  trackerConfig.max_hits = defaults.max_hits;
  trackerConfig.reid_threshold = defaults.reid_threshold;
}

// Walks from the current frame towards the start frame and stops at the first cached state, from
// which tracking can resume. With start 10, current 13 and a state cached for 11, framesToTrack
// becomes 13, 12. States must be built in the opposite order, from the back of that list.
void RenderState::probeTracking() {
  // A start frame after the current one makes the walk run forwards. When the two are equal the
  // step is irrelevant, as the loop ends after one frame.
  const int32_t step = trackingStartFrame < currentFrame ? -1 : 1;
  for (int64_t g = currentFrame;; g += step) {
    const int32_t frame = static_cast<int32_t>(g);
    const auto state = unwrap(host.findCachedBuffer(callContext, getObjStateCacheKey(frame)), 99);
    if (state) {
      // The frame with the cached state joins neither list, and its detections are not looked up,
      // because its tracking is already done.
      cachedTrackerStates[frame] =
          decodeTrackerState(static_cast<const uint8_t*>(state->get()), state->size());
      return;
    }
    framesToTrack.push_back(frame);
    const auto found = unwrap(host.findCachedBuffer(callContext, getNmsCacheKey(frame)), 110);
    if (found)
      cachedDetections[frame] = found;
    else
      framesToDetect.push_back(frame);
    // Tested only after the frame has been listed, so the start frame itself is tracked too.
    if (frame == trackingStartFrame) return;
  }
}

// Both limits are themselves allowed. They keep the window between 3 frames (level 0.25) and 9
// frames (level 2.5).
void RenderState::probeSmoothing() {
  if (smoothingLevel < kMinSmoothingLevel)
    fail(kSource, 125,
         "smoothing level must be greater than " + std::to_string(kMinSmoothingLevel) +
             " . returned value: " + std::to_string(smoothingLevel));
  if (smoothingLevel > kMaxSmoothingLevel)
    fail(kSource, 126,
         "smoothing level must be less than " + std::to_string(kMaxSmoothingLevel) +
             " . returned value: " + std::to_string(smoothingLevel));
  const int n = Smoothing::get_gaussian_1d_kernel_size(smoothingLevel);
  // The kernel size is odd, so the current frame sits in the middle: size 5 at frame 10 covers 8
  // to 12. Near frame 0 the window reaches into negative numbers, which are probed like the
  // others.
  const int first = currentFrame - n / 2;
  for (int g = first; g < first + n; ++g) {
    const auto found = unwrap(host.findCachedBuffer(callContext, getNmsCacheKey(g)), 132);
    if (found)
      cachedDetections[g] = found;
    else
      framesToDetect.push_back(g);
  }
}

// Const because inputImages is mutable: inputImage has to fetch late through a const RenderState.
// The image is stored only if it passes the check.
void RenderState::fetchImage(int32_t frame, int line) const {
  inputImages[frame] = checkInputImage(
      unwrap(host.getInputImage(callContext, frame, renderRect, {0, -1}), line), renderRect);
}

ML::Ptr<ML::Image> RenderState::checkInputImage(ML::Ptr<ML::Image> image, ML::Image::Rect rect) {
  if (!image) fail(kSource, 173, "Input image is required");
  if (!ML::Util::rectACoversRectB(image->getRect(), rect))
    fail(kSource, 174, "Input rect must fully cover output rect");
  return image;
}

ML::Ptr<ML::Image> RenderState::inputImage(int frame) const {
  if (const auto it = inputImages.find(frame); it != inputImages.end()) return it->second;
  // When images were fetched at construction, a miss means the frame was never requested, so it
  // throws instead of making a late request to the host.
  if (!imagesAtStep) return inputImages.at(frame);  // throws std::out_of_range
  fetchImage(frame, 142);
  return inputImages.at(frame);
}

// Does nothing when all images were fetched up front. A dropped frame that is asked for again is
// fetched from the host again.
void RenderState::dropInputImage(int frame) const {
  if (imagesAtStep && frame != currentFrame) inputImages.erase(frame);
}

int32_t RenderState::getPadding() const { return intParam(*modelInfo, {"padding"}, 180); }

// Labels and separators keep neighbouring numbers apart; without them 1 and 12 would digest like
// 11 and 2. Any new setting that changes a cached result has to be added here, or old entries will
// be found for it.
std::string RenderState::digestText(bool state) const {
  std::string t = "rect " + std::to_string(renderRect.x0) + "," + std::to_string(renderRect.y0) +
                  "," + std::to_string(renderRect.x1) + "," + std::to_string(renderRect.y1) +
                  " tile " + std::to_string(tileShape.first) + "x" +
                  std::to_string(tileShape.second);
  // Detections do not depend on the tracking settings, so their key omits them and the same cached
  // detections serve all modes.
  if (state)
    t += " start " + std::to_string(trackingStartFrame) + " mode " +
         std::to_string(trackerConfig.tracking_mode) + " kalman " + trackerConfig.kalman_name +
         " reid " + trackerConfig.reid_name + " " + std::to_string(trackerConfig.reid_execH) + "x" +
         std::to_string(trackerConfig.reid_execW);
  return t;
}

ML::StringPtr RenderState::getNmsCacheKey(int frame) const {
  return ML::makeString("nms_out_" + std::to_string(frame) + "_" + modelInfo->modelId + "_" +
                        digest16(digestText(false)));
}

// The start frame is in the digest, so moving it makes every state cached for the old start
// unreachable, while the detections stay usable.
ML::StringPtr RenderState::getObjStateCacheKey(int frame) const {
  return ML::makeString("objs_state_" + std::to_string(frame) + "_" + modelInfo->modelId + "_" +
                        digest16(digestText(true)));
}

}  // namespace YOLO7
