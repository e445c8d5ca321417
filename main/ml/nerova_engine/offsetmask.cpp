#include <cmath>

#include "ml/nerova_engine/bilinear.h"
#include "ml/nerova_engine/coremlutil.h"
#include "ml/nerova_engine/layerclasses.h"
#include "ml/nerova_engine/metalkernels.h"

namespace CoreML {

namespace {

// Contiguous blocks; each value formed in float and rounded once.
template <class T>
bool run_make_offset_mask(const CpuArray& feats, const CpuArray& flow_1, const CpuArray& flow_2,
                          const CpuArray& offset, const CpuArray& mask, float magnitude) {
  const int32_t N = feats.n, C = feats.c, k = C / 3, nOff = (2 * C) / 3;
  const int64_t plane = int64_t(feats.h) * feats.w;
  const T* f = feats.at<T>(0);
  for (int32_t n = 0; n < N; ++n)
    for (int32_t m = 0; m < k; ++m) {
      const T* from = f + (int64_t(n) * C + nOff + m) * plane;
      T* to = mask.at<T>(0) + (int64_t(n) * k + m) * plane;
      for (int64_t i = 0; i < plane; ++i) to[i] = T(sigmoidf(float(from[i])));
    }
  for (int32_t n = 0; n < N; ++n)
    for (int32_t c = 0; c < nOff; ++c) {
      const CpuArray& flow = c < k ? flow_1 : flow_2;
      const T* component = flow.at<T>(0) + (int64_t(n) * flow.c + (c % 2 == 0 ? 1 : 0)) * plane;
      const T* from = f + (int64_t(n) * C + c) * plane;
      T* to = offset.at<T>(0) + (int64_t(n) * nOff + c) * plane;
      for (int64_t i = 0; i < plane; ++i)
        to[i] = T(std::tanh(float(from[i])) * magnitude + float(component[i]));
    }
  return true;
}

}  // namespace

op_vrl_second_order_deform_alignment_make_offset_and_mask::
    op_vrl_second_order_deform_alignment_make_offset_and_mask(LayerParameters& p)
    : CpuLayerOf("second_order_deform_alignment_make_offset_and_mask", 3, 2),
      m_max_residue_magnitude(p.floatValue("max_residue_magnitude")) {
  fillPipeline(pipeline_op_vrl_make_offset);
  fillPipeline(pipeline_op_vrl_make_mask);
}

std::optional<std::vector<ShapeList>>
op_vrl_second_order_deform_alignment_make_offset_and_mask::outputShapesForInputShapes(
    const std::vector<ShapeList>& shapes, std::string* error) {
  static const char* const kClass = "op_vrl_second_order_deform_alignment_make_offset_and_mask";
  if (!shapeListsHaveFourEntries(shapes, 3, kClass, error)) return std::nullopt;
  const ShapeList& feats = shapes[0];
  // Else the offsets would have 2 x (C / 3) channels here and (2 x C) / 3 in
  // the routine.
  if (feats[1] % 3 != 0) {
    if (error)
      *error = std::string(kClass) + ": the feats' channels " + std::to_string(feats[1]) +
               " are not a multiple of 3";
    return std::nullopt;
  }
  const int32_t k = feats[1] / 3;
  return std::vector<ShapeList>{{feats[0], 2 * k, feats[2], feats[3]},
                                {feats[0], k, feats[2], feats[3]}};
}

template <class T>
bool op_vrl_second_order_deform_alignment_make_offset_and_mask::run(
    const std::vector<CpuArray>& in, const std::vector<CpuArray>& out) {
  const CpuArray &feats = in[0], &flow_1 = in[1], &flow_2 = in[2], &offset = out[0], &mask = out[1];
  for (const std::vector<CpuArray>* list : {&in, &out})
    for (const CpuArray& a : *list)
      if (!a.contiguous()) return refuse("the arrays must be contiguous");
  if (feats.c % 3 != 0) return refuse("the feats' channels are not a multiple of 3");
  const int32_t k = feats.c / 3;
  for (const CpuArray* flow : {&flow_1, &flow_2})
    if (feats.n > 0 &&
        (flow->n < feats.n || flow->c < 2 || flow->h != feats.h || flow->w != feats.w))
      return refuse("each flow needs two channels of the feats' size for every item");
  if (!offset.sameShape({feats.n, 2 * k, feats.h, feats.w}) ||
      !mask.sameShape({feats.n, k, feats.h, feats.w}))
    return refuse("the offset needs 2 x C / 3 and the mask C / 3 channels at the feats' size");
  return run_make_offset_mask<T>(feats, flow_1, flow_2, offset, mask,
                                 roundedTo<T>(m_max_residue_magnitude));
}

}  // namespace CoreML
