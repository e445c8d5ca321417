/*
 * Shifts each pixel's sampling position by a flow given in pixels and reads the input there
 * bilinearly, on the CPU. The constructor takes the modes from the layer's parameters; run checks
 * the shapes and layout, on which the loop's plain index arithmetic relies, before it calls the
 * loop. Intermediate positions are rounded to the element type T as they are computed.
 */
#include "ml/nerova/mllog.h"
#include "ml/nerova_engine/bilinear.h"
#include "ml/nerova_engine/layerclasses.h"
#include "ml/nerova_engine/metalkernels.h"

namespace CoreML {

namespace {

// Contiguous blocks. Width or height 1 without align_corners stretches by
// 1 / 0: the positions are then not finite, which zero padding answers with
// 0 and border padding with a value that is not finite.
template <class T>
bool warp_flow_runCpu(const CpuArray& input, const CpuArray& flow, const CpuArray& output, int32_t,
                      int32_t paddingMode, bool alignCorners) {
  const int32_t N = input.n, C = input.c, H = input.h, W = input.w;
  // For H = 64 this is 64 / 63. With no flow, row 0 then maps to -0.5 and row 63 to 64 - 0.5 =
  // 63.5, so the rows span the image from edge to edge instead of from centre to centre.
  const float sy = roundedTo<T>(roundedTo<T>(float(H)) / float(H - 1));
  const float sx = roundedTo<T>(roundedTo<T>(float(W)) / float(W - 1));
  if (N < 1) return true;
  // An empty batch has already returned true, whatever its mode.
  if (paddingMode != 0 && paddingMode != 1) {
    g_logException("unknown grid sample padding mode");
    return false;
  }
  // Widened before multiplying, since H * W can exceed 32 bits.
  const int64_t plane = int64_t(H) * W;
  const T* in = input.at<T>(0);
  const T* displacement = flow.at<T>(0);
  T* out = output.at<T>(0);
  for (int32_t n = 0; n < N; ++n)
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const int64_t at = int64_t(y) * W + x;
        // Channel 0 moves along x, channel 1 along y. The item stride uses flow.c, so a flow with
        // more than two channels is read correctly and the others are ignored.
        const float fx = float(displacement[(int64_t(n) * flow.c + 0) * plane + at]);
        const float fy = float(displacement[(int64_t(n) * flow.c + 1) * plane + at]);
        float py = roundedTo<T>(fy + float(y)), px = roundedTo<T>(fx + float(x));
        if (!alignCorners) {
          py = roundedTo<T>(py * sy - 0.5f);
          px = roundedTo<T>(px * sx - 0.5f);
        }
        // The position is worked out once per pixel and shared by all channels.
        for (int32_t c = 0; c < C; ++c) {
          const int64_t image = (int64_t(n) * C + c) * plane;
          out[image + at] = bilinearSample<T>(paddingMode == 0, in + image, H, W, py, px);
        }
      }
  return true;
}

}  // namespace

op_vrl_warp_flow::op_vrl_warp_flow(LayerParameters& p)
    : CpuLayerOf("warp_flow", 2, 1),
      m_padding_mode(p.intValue("padding_mode")),
      m_interpolation_mode(p.intValue("interpolation_mode")),
      m_align_corners(p.boolValue("align_corners")) {
  if (m_padding_mode >= 2) g_logException("only zeros & border padding mode implemented");
  fillPipeline(pipeline_op_vrl_warp_flow);
}

std::optional<std::vector<ShapeList>> op_vrl_warp_flow::outputShapesForInputShapes(
    const std::vector<ShapeList>& shapes, std::string* error) {
  if (!shapeListsHaveFourEntries(shapes, 2, "op_vrl_warp_flow", error)) return std::nullopt;
  m_n = shapes[0][0];
  m_n_ch = shapes[0][1];
  // The output takes the input's shape; the flow's size is checked in run.
  return std::vector<ShapeList>{shapes[0]};
}

template <class T>
bool op_vrl_warp_flow::run(const std::vector<CpuArray>& in, const std::vector<CpuArray>& out) {
  const CpuArray &input = in[0], &flow = in[1], &output = out[0];
  // The loop addresses elements as plane * H * W + y * W + x and knows no strides, so gaps between
  // rows or planes would shift every read.
  if (!input.contiguous() || !flow.contiguous() || !output.contiguous())
    return refuse("the arrays must be contiguous");
  // The flow may hold more items than the input, and those are not read. An empty input needs no
  // matching flow, as nothing is sampled.
  if (input.n > 0 && (flow.n < input.n || flow.c < 2 || flow.h != input.h || flow.w != input.w))
    return refuse("the flow needs two channels of the input's size for every item");
  if (!output.sameShape(input)) return refuse("the output must have the input's shape");
  return warp_flow_runCpu<T>(input, flow, output, m_interpolation_mode, m_padding_mode,
                             m_align_corners);
}

}  // namespace CoreML
