#include <cmath>

#include "ml/nerova_engine/layerclasses.h"
#include "ml/nerova_engine/metalkernels.h"

namespace CoreML {

namespace {

// a is read at the output's offsets: both share one layout. An empty a
// (also one of N >= 1 with no channels) reads no exponent.
template <class T>
bool pow_runCpu(const CpuArray& a, const CpuArray& b, const CpuArray& out) {
  if (a.count() < 1) return true;
  const float e = float(*b.at<T>(0));
  for (int32_t n = 0; n < a.n; ++n)
    for (int32_t c = 0; c < a.c; ++c)
      for (int32_t y = 0; y < a.h; ++y)
        for (int32_t x = 0; x < a.w; ++x) {
          const int64_t o = out.offset(n, c, y, x);
          *out.at<T>(o) = T(std::pow(float(*a.at<T>(o)), e));
        }
  return true;
}

}  // namespace

op_vrl_pow::op_vrl_pow(LayerParameters&) : CpuLayerOf("pow", 2, 1) {
  fillPipeline(pipeline_op_vrl_pow);
}

std::optional<std::vector<ShapeList>> op_vrl_pow::outputShapesForInputShapes(
    const std::vector<ShapeList>& shapes, std::string* error) {
  if (!shapeListsHaveFourEntries(shapes, 2, "op_vrl_pow", error)) return std::nullopt;
  return std::vector<ShapeList>{shapes[0]};
}

template <class T>
bool op_vrl_pow::run(const std::vector<CpuArray>& in, const std::vector<CpuArray>& out) {
  const CpuArray &a = in[0], &b = in[1], &result = out[0];
  if (!result.sameShape(a) || result.sn != a.sn || result.sc != a.sc || result.sh != a.sh ||
      result.sw != a.sw)
    return refuse("the output must share the input's shape and layout");
  if (a.count() > 0 && b.count() < 1) return refuse("the exponent input is empty");
  return pow_runCpu<T>(a, b, result);
}

}  // namespace CoreML
