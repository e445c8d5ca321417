// Appearance embeddings of faces for tracking by appearance: each face's
// five keypoints are fitted to a fixed template by a least-squares
// similarity transform (Umeyama 1991, "Least-squares estimation of
// transformation parameters between two point patterns"), a warping
// network cuts the aligned 112 x 112 face out of the whole frame, and an
// appearance network turns the crop into 512 values.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <memory>
#include <string>

#include "ml/mlplugin.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/YOLO7/detection.h"

namespace YOLO7 {

namespace ReID {

using Points = Eigen::Matrix<float, Eigen::Dynamic, 2>;  // one point per row
using Affine = Eigen::Matrix<float, 2, 3>;               // (x, y) -> L (x, y) + t

// The crop side the template is made for.
inline constexpr int kCropSize = 112;

// The five-point template (eyes, nose tip, mouth corners) for a size x size
// crop: the 112 one scaled by size / 112.
Points getAlignment(int size);
// The transform from image pixels to crop pixels that fits the detection's
// five keypoints to the template; the identity (logged) when they cannot be
// fitted. A detection without five keypoints throws.
Affine estimateNorm(const Detection& detection, int size);
// The similarity transform taking src onto dst (scale fitted unless
// estimateScale is false). Throws for row counts that differ and for point
// sets of rank 0 or 1.
Affine _umeyama(const Points& src, const Points& dst, bool estimateScale);
Affine invertAffineTransform(const Affine& m);

}  // namespace ReID

// The warping and appearance networks with their tensors, one set per
// detection context; the frame tensor is remade when the frame size changes.
struct ReIdBackendResources {
  // Only the element types F16 and F32 reach the embedding step.
  ReIdBackendResources(std::shared_ptr<ML::ModelContext> modelContext, const std::string& reidName,
                       int execH, int execW, ML::DataType dataType);

  // [1, 3, height, width] of data_type, made anew for another size.
  std::shared_ptr<ML::BackendTensor> get_img_full(int height, int width);

  std::shared_ptr<ML::BackendModel> warp_model;  // "warp_affine_crop"
  std::shared_ptr<ML::BackendModel> reid_model;
  std::shared_ptr<ML::BackendTensor> crop;       // [1, 3, 112, 112]
  std::shared_ptr<ML::BackendTensor> affine;     // [2, 3]: crop pixels -> frame tensor pixels
  std::shared_ptr<ML::BackendTensor> embedding;  // [1, 512]
  std::shared_ptr<ML::ModelContext> model_context;
  ML::DataType data_type;
  int32_t full_height = -1, full_width = -1;
  std::shared_ptr<ML::BackendTensor> full_image;
};

}  // namespace YOLO7
