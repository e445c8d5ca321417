/*
 * Resamples an image at positions a grid names, on the CPU. The constructor reads the modes and
 * fills the kernel's pipeline slot, the shape query sizes the output, and run checks the arrays
 * before runCpu walks them. runCpu checks no shapes itself, so it relies on run having refused
 * unfit ones.
 */
#include "ml/nerova/mllog.h"
#include "ml/nerova_engine/bilinear.h"
#include "ml/nerova_engine/layerclasses.h"
#include "ml/nerova_engine/metalkernels.h"

namespace CoreML {

namespace {

// A grid value in index space: u = (g + 1) / 2 formed in double, then
// scaled by W - 1 with align_corners, else by W and moved by half a pixel.
template <class T>
float unnormalize(T g, int32_t size, bool alignCorners) {
  // For size 4 and g = 0.5, u is 0.75: index 2.25 with align_corners (0.75 * 3), 2.5 without (0.75
  // * 4 - 0.5). Without it, g = -1 lands on -0.5, outside the first pixel's centre, where the
  // padding mode matters.
  const float u = roundedTo<T>(static_cast<float>((double(float(g)) + 1.0) * 0.5));
  return roundedTo<T>(alignCorners ? u * float(size - 1) : u * float(size) - 0.5f);
}

template <class T>
bool runCpu(const CpuArray& input, const CpuArray& grid, const CpuArray& output,
            int32_t paddingMode, bool alignCorners) {
  const int32_t N = input.n, C = input.c, H = input.h, W = input.w;
  if (N < 1) return true;
  const bool zeros = paddingMode == 0;
  for (int32_t n = 0; n < N; ++n)
    for (int32_t oy = 0; oy < grid.h; ++oy)
      for (int32_t ox = 0; ox < grid.w; ++ox) {
        // The position depends on item and output pixel alone, so it is worked out once and shared
        // by all channels.
        const float ix = unnormalize(*grid.at<T>(grid.offset(n, 0, oy, ox)), W, alignCorners);
        const float iy = unnormalize(*grid.at<T>(grid.offset(n, 1, oy, ox)), H, alignCorners);
        for (int32_t c = 0; c < C; ++c) {
          // The sampler gets a plane's start with H and W but no row stride, which is why run
          // insists on contiguous rows.
          const T* image = input.at<T>(n * input.sn + c * input.sc);
          *output.at<T>(output.offset(n, c, oy, ox)) =
              bilinearSample<T>(zeros, image, H, W, iy, ix);
        }
      }
  return true;
}

}  // namespace

op_vrl_grid_sample::op_vrl_grid_sample(LayerParameters& p)
    : CpuLayerOf("grid_sample", 2, 1),
      m_padding_mode(p.intValue("padding_mode")),
      m_interpolation_mode(p.intValue("mode")),
      m_align_corners(p.boolValue("align_corners")) {
  if (m_padding_mode >= 2) g_logException("error! only zeros & border padding mode implemented\n");
  fillPipeline(pipeline_op_vrl_grid_sample);
}

std::optional<std::vector<ShapeList>> op_vrl_grid_sample::outputShapesForInputShapes(
    const std::vector<ShapeList>& shapes, std::string* error) {
  // Checked first, since the lines below index four entries of both shapes. Input [1, 8, 64, 64]
  // with grid [1, 2, 32, 48] gives [1, 8, 32, 48].
  if (!shapeListsHaveFourEntries(shapes, 2, "op_vrl_grid_sample", error)) return std::nullopt;
  m_n = shapes[0][0];
  m_n_ch = shapes[0][1];
  return std::vector<ShapeList>{{shapes[0][0], shapes[0][1], shapes[1][2], shapes[1][3]}};
}

template <class T>
bool op_vrl_grid_sample::run(const std::vector<CpuArray>& in, const std::vector<CpuArray>& out) {
  const CpuArray &input = in[0], &grid = in[1], &output = out[0];
  if (!input.rowsContiguous()) return refuse("the input's rows must lie one after another");
  // A grid may have more items or channels than needed; the surplus is not read. An empty input
  // skips this test.
  if (input.n > 0 && (grid.n < input.n || grid.c < 2))
    return refuse("the grid needs two channels for every item of the input");
  if (output.n != input.n || output.c != input.c || output.h != grid.h || output.w != grid.w)
    return refuse("the output must have the input's items and channels and the grid's size");
  return runCpu<T>(input, grid, output, m_padding_mode, m_align_corners);
}

}  // namespace CoreML
