// The appearance step of the tracking mode with re-identification: every
// face reading of a frame gets the embedding of its aligned crop.
#include <Imath/half.h>

#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/YOLO7/context.h"
#include "ml/nerova/models/YOLO7/util.h"

namespace YOLO7 {

namespace {

constexpr const char* kSource = "Plugin/Models/YOLO7/ReId";

// The host arrays handed to the tensors must have their element width, so any type other than
// these two throws.
bool isHalf(ML::DataType type) {
  if (type != ML::DataType::F16 && type != ML::DataType::F32)
    fail(kSource, 160, "unexpected dtype??");
  return type == ML::DataType::F16;
}

}  // namespace

// Built from the tracker config of the first call and reused while it is set, so a different name
// or size in a later config does not reach it.
std::shared_ptr<ReIdBackendResources> Context::getReIdBackend(const RenderState& rs) {
  if (!reIdResources)
    reIdResources = std::make_shared<ReIdBackendResources>(modelContext, rs.trackerConfig.reid_name,
                                                           rs.trackerConfig.reid_execH,
                                                           rs.trackerConfig.reid_execW, tensorType);
  return reIdResources;
}

// Writes readings by the index of the detection, so readings must be at least as long as
// detections and in the same order. The image is converted once; each detection then only warps
// and embeds its own crop.
void Context::addReIdEmbeddings(const RenderState& rs, int, ML::Ptr<ML::Image> image,
                                const std::vector<Detection>& detections,
                                std::vector<TrackedObjectReading>& readings) {
  const std::shared_ptr<ReIdBackendResources> res = getReIdBackend(rs);
  const ML::Image::Rect r = image->getRect();
  const int width = r.x1 - r.x0, height = r.y1 - r.y0;
  const std::shared_ptr<ML::BackendTensor> full = res->get_img_full(height, width);
  modelCommon->imageToTensor(image,
                             ML::make<ML::ImageImp>(ML::Image::Rect{0, 0, width, height},
                                                    ML::Image::RGB, ML::Image::CHW, tensorType),
                             full);
  const int execH = rs.trackerConfig.reid_execH, execW = rs.trackerConfig.reid_execW;
  for (size_t i = 0; i < detections.size(); ++i) {
    readings[i].reIdEnabled = true;
    // Both size checks sit inside the loop, so a frame without detections passes with any
    // configured size.
    if (execH != execW) fail(kSource, 140, "reid exec size must be square!");
    // The crop is always 112 x 112: a template scaled to another size would
    // cut the wrong part of the face.
    if (execH != ReID::kCropSize) fail(kSource, 141, "reid exec size must be 112");
    ReID::Affine inv = ReID::invertAffineTransform(ReID::estimateNorm(detections[i], execH));
    // Keypoints are frame pixels; the frame tensor starts at the image's own
    // corner.
    inv(0, 2) -= static_cast<float>(r.x0);
    // With an image starting at y0 = 200, a crop point that maps to frame row 350 must read tensor
    // row 150.
    inv(1, 2) -= static_cast<float>(r.y0);
    const bool half = isHalf(tensorType);
    float values[6];
    Imath::half halves[6];
    // Row-major order: k = 5 takes row 1, column 2, the vertical shift.
    for (int k = 0; k < 6; ++k) {
      values[k] = inv(k / 3, k % 3);
      halves[k] = Imath::half(values[k]);
    }
    res->affine->set(half ? static_cast<const void*>(halves) : values);
    // The warp fills the crop that the second network reads. Both tensors are reused for the next
    // detection, so the embedding has to be copied out within this pass.
    res->warp_model->run({full, res->affine}, {res->crop}, -1);
    res->reid_model->run({res->crop}, {res->embedding}, -1);
    std::vector<float>& e = readings[i].reIdEmbedding;
    e.resize(kEmbeddingSize);
    // Half values cannot be read straight into the float vector, so they go through a temporary
    // and are widened one by one.
    if (half) {
      std::vector<Imath::half> out(kEmbeddingSize);
      res->embedding->get(out.data());
      for (size_t k = 0; k < kEmbeddingSize; ++k) e[k] = out[k];
    } else {
      res->embedding->get(e.data());
    }
  }
}

}  // namespace YOLO7
