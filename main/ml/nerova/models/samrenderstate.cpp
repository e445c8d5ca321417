/*
 * Turns one host call into a checked description of the work for the segmentation model. The
 * constructor runs in a fixed sequence: params first, then the mask, whose rectangle becomes the
 * reference for the preview and the input, and last the prompt buffers, decoded by the two static
 * parsers and screened by requireFinite. Its own checks refuse through fail, so their texts carry
 * a place prefix, and a throw leaves no half-built object. Later steps can therefore divide by the
 * rectangle's sides without checking them again.
 */
#include "ml/nerova/models/samrenderstate.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

#include "ml/nerova/mlformats.h"

namespace ML::SAM {

// TempState compares archId with the same two constants to choose its tensors, so a new id needs a
// branch there as well as in the constructor's check.
const std::string ARCH_ID_SAM1 = "vit_l";
const std::string ARCH_ID_SAM2 = "hiera_large";

namespace {

const char* const kFile = "src/Plugin/Models/SAM/RenderState";

// The caller passes its own __LINE__, so the text points at the check that failed and not at this
// helper.
[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(kFile, line) + why);
}

// A required key of the params, its fault with our prefix.
template <class T>
T param(const ModelInfo& info, const char* key, int line) {
  try {
    // requiredParam reports both an absent key and a wrong type as runtime_error, so the one catch
    // below covers both.
    return requiredParam<T>(info, key);
  } catch (const std::runtime_error& e) {
    fail(line, e.what());
  }
}

// Mapping and drawing do arithmetic on every coordinate, so a NaN or an
// infinity is refused here rather than turned into an undefined integer.
void requireFinite(std::initializer_list<float> values, int32_t kind, int line) {
  // One bad value refuses the whole call. kind is the buffer kind, such as 900 for positive
  // points, so the text tells which prompt buffer was at fault.
  for (float v : values)
    if (!std::isfinite(v))
      fail(line, "prompt buffer " + std::to_string(kind) + " holds a coordinate that is not finite");
}

void requireFinite(const std::vector<Point>& points, int32_t kind, int line) {
  for (const Point& p : points) requireFinite({p.first, p.second}, kind, line);
}

void requireFinite(const std::vector<Image::RectF>& boxes, int32_t kind, int line) {
  for (const Image::RectF& b : boxes) requireFinite({b.x0, b.y0, b.x1, b.y1}, kind, line);
}

}  // namespace

RenderState::RenderState(Plugin::Host& host, MLCallContext* c, const ModelInfo& info,
                         Plugin::Target) {
  archId = param<std::string>(info, "archId", __LINE__);
  if (archId != ARCH_ID_SAM1 && archId != ARCH_ID_SAM2)
    fail(__LINE__, "Unexpected SAM arch id: " + archId);
  tileSize = info.getSingleTileSize();
  padding = param<int32_t>(info, "padding", __LINE__);
  frame = host.getCurrentFrame(c);

  // Kind 0 selects the mask and kind 1, further down, the colorized preview.
  outputMask = Util::getResultOrThrow(host.getOutputImage(c, frame, {0, -1}), kFile, __LINE__);
  if (!outputMask) fail(__LINE__, "SAM output mask is required!");
  if (outputMask->getChannelFormat() != Image::R)
    fail(__LINE__, "SAM output image should be single channel mask! (ML::Image::ChannelFormat::R)");
  outputRect = outputMask->getRect();
  outputColorized = Util::getResultOrThrow(host.getOutputImage(c, frame, {1, -1}), kFile, __LINE__);
  // An empty preview handle passes, since the preview is optional; only one that is present has to
  // match the mask.
  if (outputColorized && !Util::rectsMatch(outputColorized->getRect(), outputRect))
    fail(__LINE__, "output mask rects (mask & colorized) must match!");
  // The prompts are mapped by dividing by the rectangle's sides.
  if (outputRect.x1 <= outputRect.x0 || outputRect.y1 <= outputRect.y0)
    fail(__LINE__, "SAM output rect is empty: " + Util::getRectString(outputRect));

  inputImage = Util::getResultOrThrow(host.getInputImage(c, frame, outputRect, {0, -1}), kFile, __LINE__);
  if (!inputImage) fail(__LINE__, "SAM input image is required!");
  const Image::Rect r = inputImage->getRect();
  // The host was asked for outputRect but may answer with a larger image. Equal edges pass; an
  // input that starts one pixel late on any side is refused.
  if (outputRect.x0 < r.x0 || outputRect.x1 > r.x1 || outputRect.y0 < r.y0 || outputRect.y1 > r.y1)
    fail(__LINE__, "Input rect must fully cover output rect");
  // A larger input, say 0 to 1920 for an output of 100 to 300, is narrowed to a view, so
  // inputImage has exactly the output's rectangle from here on.
  if (!Util::rectsMatch(r, outputRect)) inputImage = ImageImp::makeNewImageView(inputImage, outputRect);

  Ptr<Buffer> buffers[3];
  // The order of the kinds fixes the meaning of buffers[0] to buffers[2] below.
  const int32_t kinds[3] = {kPositivePointsKind, kNegativePointsKind, kBoundingBoxKind};
  for (int i = 0; i < 3; ++i)
    buffers[i] = Util::getResultOrThrow(host.getInputBuffer(c, frame, kinds[i]), kFile, __LINE__);
  positivePoints = parsePoints(buffers[0]);
  requireFinite(positivePoints, kinds[0], __LINE__);
  negativePoints = parsePoints(buffers[1]);
  requireFinite(negativePoints, kinds[1], __LINE__);
  boundingBoxes = parseBoundingBox(buffers[2]);
  requireFinite(boundingBoxes, kinds[2], __LINE__);
  // Negative points alone do not count as a prompt: they pass the parsing above and are refused
  // here.
  if (positivePoints.empty() && boundingBoxes.empty())
    fail(__LINE__,
         "No positive points or bbox provided! Nothing to render! (we *could* set a default bbox from "
         "the image rect, but results dont seem good enough to enable this)");
}

std::vector<Point> RenderState::parsePoints(const Ptr<Buffer>& buffer) {
  std::vector<Point> points;
  if (!buffer || buffer->size() == 0) return points;
  const void* data = buffer->get();
  if (!data) fail(__LINE__, "points buffer data pointer is nullptr!");
  if (buffer->size() % 8 != 0)
    fail(__LINE__, "points buffer size mismatch! should be divisible by 8 (sizeof(float) * 2)");
  // The size check above makes this division exact: 24 bytes give 3 points.
  points.resize(buffer->size() / 8);
  for (size_t i = 0; i < points.size(); ++i) {
    float xy[2];
    // Copying the bytes avoids reading floats through a pointer that may not be aligned for them.
    std::memcpy(xy, static_cast<const char*>(data) + 8 * i, 8);
    points[i] = {xy[0], xy[1]};
  }
  return points;
}

std::vector<Image::RectF> RenderState::parseBoundingBox(const Ptr<Buffer>& buffer) {
  std::vector<Image::RectF> boxes;
  if (!buffer || buffer->size() == 0) return boxes;
  constexpr uint64_t kBoxBytes = 16;
  if (buffer->size() != kBoxBytes)
    fail(__LINE__, "bounding box buffer size should be " + std::to_string(kBoxBytes) +
                       " bytes. (4 floats). got: " + std::to_string(buffer->size()));
  const void* data = buffer->get();
  if (!data) fail(__LINE__, "bounding box buffer data pointer is nullptr!");
  Image::RectF box;
  // The bytes go straight over the struct, so this relies on RectF being four packed floats in the
  // order x0, y0, x1, y1.
  std::memcpy(&box, data, kBoxBytes);
  boxes.push_back(box);
  return boxes;
}

}  // namespace ML::SAM
