// The back end's six custom layer classes, under the class names the model
// files give. Each reads its parameters when made, fills the pipeline cache
// slots of its kernels, answers its output shapes and runs on the CPU in
// float or half (cpulayer.h). Only the CPU paths exist here.
#pragma once

#include "ml/nerova_engine/cpulayer.h"

namespace CoreML {

// Resamples the input at the grid's normalised positions (channel 0 x,
// channel 1 y; -1 and +1 the edge pixels' centres with align_corners, their
// outer edges without), bilinearly, with zero padding (mode 0) or border
// padding (any other mode). Inputs input, grid; output [N, C, Ho, Wo].
class op_vrl_grid_sample : public CpuLayerOf<op_vrl_grid_sample> {
 public:
  explicit op_vrl_grid_sample(LayerParameters& parameters);
  std::optional<std::vector<ShapeList>> outputShapesForInputShapes(
      const std::vector<ShapeList>& shapes, std::string* error) override;
  template <class T>
  bool run(const std::vector<CpuArray>& in, const std::vector<CpuArray>& out);

  int32_t m_padding_mode, m_interpolation_mode;
  bool m_align_corners;
  int32_t m_n = 0, m_n_ch = 0;  // of the latest shape query
};

// The column matrix of a modulated deformable convolution: channel
// c * kh * kw + ky * kw + kx holds input channel c sampled (zero padding) at
// the tap's position moved by its offset (dy, dx), times its mask. The mask
// is applied whatever use_mask says. Inputs input, offset, mask.
class deform_conv2d_im2cols : public CpuLayerOf<deform_conv2d_im2cols> {
 public:
  explicit deform_conv2d_im2cols(LayerParameters& parameters);
  std::optional<std::vector<ShapeList>> outputShapesForInputShapes(
      const std::vector<ShapeList>& shapes, std::string* error) override;
  template <class T>
  bool run(const std::vector<CpuArray>& in, const std::vector<CpuArray>& out);

  int32_t m_kernel_h, m_kernel_w, m_stride_h, m_stride_w, m_pad_h, m_pad_w, m_dilation_h,
      m_dilation_w, m_offset_groups, m_use_mask;

 private:
  // Why these parameters and shapes cannot be evaluated; empty when they can.
  std::string unfit(const ShapeList& input, const ShapeList& offset, const ShapeList& mask) const;
};

// Warps the input by a flow in pixels (channel 0 x, 1 y): output (x, y) takes
// the input at (x + fx, y + fy), stretched by W / (W - 1) and H / (H - 1) and
// shifted by half a pixel without align_corners. Padding 0 zero, 1 border;
// other modes fail on the CPU. Inputs input, flow.
class op_vrl_warp_flow : public CpuLayerOf<op_vrl_warp_flow> {
 public:
  explicit op_vrl_warp_flow(LayerParameters& parameters);
  std::optional<std::vector<ShapeList>> outputShapesForInputShapes(
      const std::vector<ShapeList>& shapes, std::string* error) override;
  template <class T>
  bool run(const std::vector<CpuArray>& in, const std::vector<CpuArray>& out);

  int32_t m_padding_mode, m_interpolation_mode;
  bool m_align_corners;
  int32_t m_n = 0, m_n_ch = 0;  // of the latest shape query
};

// Offsets and masks of second-order deformable alignment from feats of 3k
// channels: mask = the logistic function of the last k, offset channel c =
// tanh(feats c) * max_residue_magnitude + the flow (flow_1 for c < k, else
// flow_2; its y in even, its x in odd channels). Inputs feats, flow_1,
// flow_2; outputs offset (2k), mask (k). Channels not a multiple of 3 are
// refused.
class op_vrl_second_order_deform_alignment_make_offset_and_mask
    : public CpuLayerOf<op_vrl_second_order_deform_alignment_make_offset_and_mask> {
 public:
  explicit op_vrl_second_order_deform_alignment_make_offset_and_mask(LayerParameters& parameters);
  std::optional<std::vector<ShapeList>> outputShapesForInputShapes(
      const std::vector<ShapeList>& shapes, std::string* error) override;
  template <class T>
  bool run(const std::vector<CpuArray>& in, const std::vector<CpuArray>& out);

  float m_max_residue_magnitude;
};

// One tile of the low-resolution image resampled to the matching tile of the
// high-resolution one (bilinear, border padding; pixel centres at
// (x + 0.5) / scale). The configuration input holds x_start_hq, y_start_hq,
// x_start_lq, y_start_lq and scale, plain (5 values) or, from nine values
// on, split: each start as high and low parts (v = high * 256 + low), then
// the scale. A scale that is not positive and finite fails.
class op_vrl_upsample_for_upres : public CpuLayerOf<op_vrl_upsample_for_upres> {
 public:
  explicit op_vrl_upsample_for_upres(LayerParameters& parameters);
  std::optional<std::vector<ShapeList>> outputShapesForInputShapes(
      const std::vector<ShapeList>& shapes, std::string* error) override;
  template <class T>
  bool run(const std::vector<CpuArray>& in, const std::vector<CpuArray>& out);
};

// Every element of a to the power of b's first element. Inputs a, b; output
// out, which shares a's layout.
class op_vrl_pow : public CpuLayerOf<op_vrl_pow> {
 public:
  explicit op_vrl_pow(LayerParameters& parameters);
  std::optional<std::vector<ShapeList>> outputShapesForInputShapes(
      const std::vector<ShapeList>& shapes, std::string* error) override;
  template <class T>
  bool run(const std::vector<CpuArray>& in, const std::vector<CpuArray>& out);
};

}  // namespace CoreML
