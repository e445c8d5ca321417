/*
 * Resamples a low-resolution tile onto the pixel grid of a high-resolution one, on the CPU. run
 * checks the layout of both inputs and the output, decodes the tile's starts and scale from the
 * second input, and hands over to a loop that maps each output pixel back into the input and
 * samples it bilinearly.
 */
#include <cmath>

#include "ml/nerova_engine/bilinear.h"
#include "ml/nerova_engine/layerclasses.h"
#include "ml/nerova_engine/metalkernels.h"

namespace CoreML {

namespace {

struct TileConfig {
  float xStartHq, yStartHq, xStartLq, yStartLq, scale;
};

// Plain: the five values. Split (nine values or more, as the sampler sends
// them for this back end from macOS 12 on): each start as a high and a low
// part, then the scale.
template <class T>
TileConfig readTileConfig(const T* values, int64_t count) {
  const auto v = [&](int i) { return float(values[i]); };
  // A half-precision float holds every whole number only up to 2048, so a start of 5003 can come
  // as 19 and 139: 19 * 256 + 139 = 5003. The sum is done in float.
  if (count >= 9)
    return {v(0) * 256 + v(1), v(2) * 256 + v(3), v(4) * 256 + v(5), v(6) * 256 + v(7), v(8)};
  return {v(0), v(1), v(2), v(3), v(4)};
}

template <class T>
bool upsampleForUpres_runCpu(const CpuArray& input, const TileConfig& t, const CpuArray& output) {
  const int32_t N = input.n, C = input.c, H = input.h, W = input.w;
  if (N < 1) return true;
  for (int32_t n = 0; n < N; ++n)
    for (int32_t y = 0; y < H; ++y) {
      // Pixel centres lie at + 0.5. With yStartHq 100, yStartLq 50 and scale 2, row 0 gives 100.5
      // / 2 - 50 - 0.5 = -0.25, a quarter pixel above the tile's first row, and row 1 gives 0.25.
      const float sy = roundedTo<T>((float(y) + t.yStartHq + 0.5f) / t.scale - t.yStartLq - 0.5f);
      for (int32_t x = 0; x < W; ++x) {
        const float sx = roundedTo<T>((float(x) + t.xStartHq + 0.5f) / t.scale - t.xStartLq - 0.5f);
        for (int32_t c = 0; c < C; ++c) {
          const T* image = input.at<T>(n * input.sn + c * input.sc);
          *output.at<T>(output.offset(n, c, y, x)) = bilinearSample<T>(false, image, H, W, sy, sx);
        }
      }
    }
  return true;
}

}  // namespace

op_vrl_upsample_for_upres::op_vrl_upsample_for_upres(LayerParameters&)
    : CpuLayerOf("upsample_for_upres", 2, 1) {
  fillPipeline(pipeline_op_vrl_upsample_for_upres);
}

std::optional<std::vector<ShapeList>> op_vrl_upsample_for_upres::outputShapesForInputShapes(
    const std::vector<ShapeList>& shapes, std::string* error) {
  if (!shapeListsHaveFourEntries(shapes, 2, "op_vrl_upsample_for_upres", error))
    return std::nullopt;
  return std::vector<ShapeList>{shapes[0]};
}

template <class T>
bool op_vrl_upsample_for_upres::run(const std::vector<CpuArray>& in,
                                    const std::vector<CpuArray>& out) {
  const CpuArray &input = in[0], &config = in[1], &output = out[0];
  // The sampler gets a plane's start, H and W but no row stride; items and channels may lie apart,
  // as sn and sc are honoured.
  if (!input.rowsContiguous()) return refuse("the input's rows must lie one after another");
  if (!output.sameShape(input)) return refuse("the output must have the input's shape");
  if (!config.contiguous() || config.count() < 5)
    return refuse("the configuration must be at least five contiguous values");
  const TileConfig tile = readTileConfig(config.at<T>(0), config.count());
  // Written as a negation so that NaN, which fails every comparison, is refused too; the scale is
  // a divisor.
  if (!(tile.scale > 0 && std::isfinite(tile.scale)))
    return refuse("the scale " + std::to_string(tile.scale) + " is not positive and finite");
  return upsampleForUpres_runCpu<T>(input, tile, output);
}

}  // namespace CoreML
