// What one call of the segmentation model works on: the configured
// architecture, padding and exec size, the frame, the mask and preview to
// fill, the input image cut to the mask's rectangle and the prompts placed
// on the frame. Built and checked at the start of every call, in prepare
// mode too; nothing changes it afterwards.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ml/mlplugin.h"
#include "ml/nerova/modelinfo.h"

namespace ML::SAM {

// The two network generations, by the "archId" of the model's params.
extern const std::string ARCH_ID_SAM1;  // "vit_l"
extern const std::string ARCH_ID_SAM2;  // "hiera_large"

// The host's prompt buffer kinds.
inline constexpr int32_t kPositivePointsKind = 900;
inline constexpr int32_t kNegativePointsKind = 901;
inline constexpr int32_t kBoundingBoxKind = 902;

using Point = std::pair<float, float>;  // (x, y) in frame pixels

// A key the model's params must hold: absent is a configuration error, of
// the wrong type the JSON reader's; neither text has a place prefix.
template <class T>
T requiredParam(const ModelInfo& info, const char* key) {
  if (!info.params.is_object() || !info.params.contains(key))
    throw std::runtime_error(std::string("SAM model params need \"") + key + "\"");
  try {
    return info.params.at(key).get<T>();
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("SAM model param \"") + key + "\": " + Util::jsonErrorText(e));
  }
}

class RenderState {
public:
  // Reads the params ("archId", "padding"), the exec size, frame, outputs,
  // input and prompts, in that order, and throws at the first fault: an
  // unknown arch before any host call, a missing or non-R mask, a preview
  // of another rectangle, an empty mask rectangle, an input short of the
  // mask's rectangle, a malformed or non-finite prompt buffer, no positive
  // point and no box. The three prompt buffers are all fetched before any
  // is decoded. target is not used.
  RenderState(Plugin::Host& host, MLCallContext* callContext, const ModelInfo& info,
              Plugin::Target target);

  // An empty handle or size 0: no points. Otherwise whole 8-byte (x, y)
  // records of float32; a null pointer or a partial record throws.
  static std::vector<Point> parsePoints(const Ptr<Buffer>& buffer);
  // An empty handle or size 0: no box; exactly 16 bytes (x0, y0, x1, y1):
  // one box; anything else throws, its text ending with the size.
  static std::vector<Image::RectF> parseBoundingBox(const Ptr<Buffer>& buffer);

  std::string archId;
  std::pair<int32_t, int32_t> tileSize{0, 0};  // (execH, execW)
  int32_t padding = 0;                         // exec pixels on each side
  int32_t frame = 0;
  Ptr<Image> outputMask;       // never empty
  Ptr<Image> outputColorized;  // empty: no preview wanted
  Image::Rect outputRect{0, 0, 0, 0};
  Ptr<Image> inputImage;  // exactly outputRect
  std::vector<Point> positivePoints;
  std::vector<Point> negativePoints;
  std::vector<Image::RectF> boundingBoxes;  // at most one
};

}  // namespace ML::SAM
