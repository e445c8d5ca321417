/*
 * Gathers the input samples that each kernel tap of a deformable convolution reads, and lays them
 * out as columns of C x kh x kw channels at the offset's size. The same shape test runs twice:
 * when the output shapes are asked for, and again on the arrays given to the run, which then hands
 * them to a templated kernel. No convolution weights are applied here; only the mask scales the
 * samples.
 */
#include <limits>

#include "ml/nerova/mllog.h"
#include "ml/nerova_engine/bilinear.h"
#include "ml/nerova_engine/layerclasses.h"
#include "ml/nerova_engine/metalkernels.h"

namespace CoreML {

namespace {

// Filled by position in run, and all nine are int32_t, so a changed order here would compile and
// silently swap values.
struct Im2ColParameters {
  int32_t kh, kw, strideH, strideW, padH, padW, dilH, dilW, groups;
};

// The kernel's steps on the CPU, for any batch: positions in float, the
// sample zero-padded in float from the element type's values, rounded to
// the element type, then times the mask.
template <class T>
bool deform_conv2d_im2cols_runCpu(const CpuArray& input, const CpuArray& offset,
                                  const CpuArray& mask, const CpuArray& columns,
                                  const Im2ColParameters& p) {
  const int32_t C = input.c, H = input.h, W = input.w, Ho = offset.h, Wo = offset.w;
  const int32_t taps = p.kh * p.kw, channelsPerGroup = C / p.groups;
  for (int32_t n = 0; n < input.n; ++n)
    for (int32_t q = 0; q < columns.c; ++q) {
      // q counts kernel columns fastest, then kernel rows, then input channels. With a 3 x 3
      // kernel, q = 32 gives kx 2, ky 1 and c 3.
      const int32_t kx = q % p.kw, ky = (q / p.kw) % p.kh, c = q / taps;
      // Channels of one group share offsets and mask. With C = 4 and 2 groups, c = 3 is in group
      // 1, so m = 9 + 3 + 2 = 14, and the offset channels are 28 for dy and 29 for dx.
      const int32_t m = (c / channelsPerGroup) * taps + ky * p.kw + kx;
      const T* image = input.at<T>(n * input.sn + c * input.sc);
      for (int32_t y = 0; y < Ho; ++y)
        for (int32_t x = 0; x < Wo; ++x) {
          const float weight = float(*mask.at<T>(mask.offset(n, m, y, x)));
          const float dy = float(*offset.at<T>(offset.offset(n, 2 * m, y, x)));
          const float dx = float(*offset.at<T>(offset.offset(n, 2 * m + 1, y, x)));
          // The grid position is summed in 64 bits before it becomes float. For y = 2, stride 2,
          // pad 1, ky = 1 and dilation 1 it is 4 - 1 + 1 = 4; a dy of 0.5 then samples at 4.5.
          const float py = float(int64_t(y) * p.strideH - p.padH + int64_t(ky) * p.dilH) + dy;
          const float px = float(int64_t(x) * p.strideW - p.padW + int64_t(kx) * p.dilW) + dx;
          const float sample = roundedTo<T>(sampleZeros<T>(image, H, W, py, px));
          *columns.at<T>(columns.offset(n, q, y, x)) = T(weight * sample);
        }
    }
  return true;
}

}  // namespace

deform_conv2d_im2cols::deform_conv2d_im2cols(LayerParameters& p)
    : CpuLayerOf("deform_conv2d_im2cols", 3, 1),
      m_kernel_h(p.intValue("kernel_h")),
      m_kernel_w(p.intValue("kernel_w")),
      m_stride_h(p.intValue("stride_h")),
      m_stride_w(p.intValue("stride_w")),
      m_pad_h(p.intValue("pad_h")),
      m_pad_w(p.intValue("pad_w")),
      m_dilation_h(p.intValue("dilation_h")),
      m_dilation_w(p.intValue("dilation_w")),
      m_offset_groups(p.intValue("offset_groups")),
      m_use_mask(p.boolValue("use_mask") ? 1 : 0) {
  fillPipeline(pipeline_deform_conv2d_im2cols);
}

std::string deform_conv2d_im2cols::unfit(const ShapeList& input, const ShapeList& offset,
                                         const ShapeList& mask) const {
  if (m_kernel_h < 1 || m_kernel_w < 1 || m_stride_h < 1 || m_stride_w < 1 || m_dilation_h < 1 ||
      m_dilation_w < 1 || m_offset_groups < 1)
    return "kernel size, stride, dilation and offset groups must be at least 1";
  const int64_t taps = int64_t(m_kernel_h) * m_kernel_w, C = input[1];
  if (C % m_offset_groups != 0) return "the input channels must divide into the offset groups";
  if (C * taps > std::numeric_limits<int32_t>::max()) return "too many column channels";
  if (offset[1] != 2 * m_offset_groups * taps || mask[1] != m_offset_groups * taps)
    return "the offset needs 2 x groups x kh x kw channels and the mask groups x kh x kw";
  // Extra items in the offset or the mask are allowed, as the kernel loops over the input's batch
  // only.
  if (offset[0] < input[0] || mask[0] < input[0] || mask[2] != offset[2] || mask[3] != offset[3])
    return "the offset and the mask need every item of the input, at one size";
  return std::string();
}

std::optional<std::vector<ShapeList>> deform_conv2d_im2cols::outputShapesForInputShapes(
    const std::vector<ShapeList>& shapes, std::string* error) {
  if (!shapeListsHaveFourEntries(shapes, 3, "deform_conv2d_im2cols", error)) return std::nullopt;
  if (const std::string why = unfit(shapes[0], shapes[1], shapes[2]); !why.empty()) {
    if (error) *error = "deform_conv2d_im2cols: " + why;
    return std::nullopt;
  }
  // unfit has bounded this product to int32_t, so it cannot overflow here.
  const int32_t channels = shapes[0][1] * m_kernel_h * m_kernel_w;
  return std::vector<ShapeList>{{shapes[0][0], channels, shapes[1][2], shapes[1][3]}};
}

template <class T>
bool deform_conv2d_im2cols::run(const std::vector<CpuArray>& in, const std::vector<CpuArray>& out) {
  const CpuArray &input = in[0], &offset = in[1], &mask = in[2], &columns = out[0];
  if (const std::string why =
          unfit({input.n, input.c, input.h, input.w}, {offset.n, offset.c, offset.h, offset.w},
                {mask.n, mask.c, mask.h, mask.w});
      !why.empty())
    return refuse(why);
  // sampleZeros gets a bare pointer with H and W but no stride, so gaps between rows would shift
  // its reads.
  if (!input.rowsContiguous()) return refuse("the input's rows must lie one after another");
  if (columns.n != input.n || columns.c != input.c * m_kernel_h * m_kernel_w ||
      columns.h != offset.h || columns.w != offset.w)
    return refuse("the columns must have C x kh x kw channels at the offset's size");
  const Im2ColParameters p{m_kernel_h, m_kernel_w,   m_stride_h,   m_stride_w,     m_pad_h,
                           m_pad_w,    m_dilation_h, m_dilation_w, m_offset_groups};
  return deform_conv2d_im2cols_runCpu<T>(input, offset, mask, columns, p);
}

}  // namespace CoreML
