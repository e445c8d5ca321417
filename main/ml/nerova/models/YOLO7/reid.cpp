/*
 * Fits a face's five keypoints to a template and holds the networks and tensors that use the fit.
 * estimateNorm takes its target from getAlignment and has _umeyama solve for the transform;
 * invertAffineTransform turns such a transform round, from crop pixels back to image pixels. The
 * resources load both networks and create the fixed-size tensors at once, while the whole-frame
 * tensor waits for the first request.
 */
#include "ml/nerova/models/YOLO7/reid.h"

#include <Eigen/LU>
#include <Eigen/SVD>
#include <limits>

#include "ml/nerova/mllog.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/YOLO7/util.h"

namespace YOLO7 {

namespace ReID {

namespace {
constexpr const char* kSource = "Plugin/Models/YOLO7/ReId";
}

Points getAlignment(int size) {
  Points p(5, 2);
  // Eigen fills the matrix row by row, so the numbers are x, y pairs, one point after another, in
  // the order in which the keypoints must arrive.
  p << 38.2946f, 51.6963f, 73.5318f, 51.5014f, 56.0252f, 71.7366f, 41.5493f, 92.3655f, 70.7299f,
      92.2041f;
  if (size != kCropSize) p *= static_cast<float>(size) / static_cast<float>(kCropSize);
  return p;
}

Affine estimateNorm(const Detection& detection, int size) {
  const Points dst = getAlignment(size);
  if (detection.keypoints.size() != 5)
    fail(kSource, 40, "expected 5 keypoints for ReId embedding generation!");
  Points src(5, 2);
  for (int i = 0; i < 5; ++i) src.row(i) << detection.keypoints[i].x, detection.keypoints[i].y;
  Affine m;
  // The identity is set before the attempt, so a throw from _umeyama leaves it as the result.
  // Keypoints that all coincide give rank 0 there, and keypoints on one line rank 1.
  m << 1, 0, 0, 0, 1, 0;
  try {
    m = _umeyama(src, dst, true);
  } catch (...) {
    g_log(
        "least squares failed! using default transform but this is probably not a good "
        "solution!",
        ML::Logger::Error);
  }
  return m;
}

Affine _umeyama(const Points& src, const Points& dst, bool estimateScale) {
  if (src.rows() != dst.rows()) fail(kSource, 60, "src & dst shapes must match!");
  const float n = static_cast<float>(src.rows());
  const Eigen::RowVector2f muS = src.colwise().mean(), muD = dst.colwise().mean();
  const Points xs = src.rowwise() - muS, xd = dst.rowwise() - muD;
  // The covariance has dst on the left, so U belongs to dst and V to src, and U D V^T rotates src
  // towards dst. Swapping the factors would give the opposite rotation.
  const Eigen::Matrix2f a = xd.transpose() * xs / n;
  Eigen::Vector2f d(1, 1);
  // A negative determinant means that the best orthogonal fit is a mirror image. Negating the
  // direction of the smaller singular value, which Eigen sorts last, keeps r a pure rotation.
  if (a.determinant() < 0) d(1) = -1;
  const Eigen::JacobiSVD<Eigen::Matrix2f> svd(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::FullPivLU<Eigen::Matrix2f> lu(a);
  lu.setThreshold(2 * std::numeric_limits<float>::epsilon());
  const int rank = static_cast<int>(lu.rank());
  if (rank == 0) fail(kSource, 76, "rank 0! NaN! TODO: handle this??");
  if (rank == 1)
    fail(kSource, 78,
         "rank == dim-1 case found! TODO: check this against python reference implementation!\n");
  const Eigen::Matrix2f r = svd.matrixU() * d.asDiagonal() * svd.matrixV().transpose();
  float scale = 1;
  if (estimateScale) {
    // This is the mean squared distance of the src points from their centroid. It cannot be zero
    // here, because coinciding points have already failed as rank 0.
    const float variance = xs.col(0).squaredNorm() / n + xs.col(1).squaredNorm() / n;
    scale = svd.singularValues().dot(d) / variance;
  }
  Affine m;
  m.leftCols<2>() = scale * r;
  // The translation is chosen so that the centroid of src lands exactly on that of dst.
  m.col(2) = muD.transpose() - scale * r * muS.transpose();
  return m;
}

// Solves y = L x + t for x, so L must be invertible. With L a scaling by 2 and t = (10, 0), the
// result scales by 0.5 and shifts by (-5, 0).
Affine invertAffineTransform(const Affine& m) {
  const Eigen::Matrix2f inverse = m.leftCols<2>().inverse();
  Affine out;
  out.leftCols<2>() = inverse;
  out.col(2) = -(inverse * m.col(2));
  return out;
}

}  // namespace ReID

ReIdBackendResources::ReIdBackendResources(std::shared_ptr<ML::ModelContext> context,
                                           const std::string& reidName, int, int,
                                           ML::DataType dataType)
    : model_context(std::move(context)), data_type(dataType) {
  warp_model = model_context->loadModel("warp_affine_crop", "");
  reid_model = model_context->loadModel(reidName, "");
  crop = model_context->createTensor({1, 3, ReID::kCropSize, ReID::kCropSize}, data_type);
  affine = model_context->createTensor({2, 3}, data_type);
  embedding = model_context->createTensor({1, 512}, data_type);
}

std::shared_ptr<ML::BackendTensor> ReIdBackendResources::get_img_full(int height, int width) {
  if (!full_image || height != full_height || width != full_width) {
    full_image = model_context->createTensor({1, 3, height, width}, data_type);
    // The size is recorded only after the tensor exists, so a throwing createTensor leaves the old
    // tensor and its size in agreement.
    full_height = height;
    full_width = width;
  }
  return full_image;
}

}  // namespace YOLO7
