// The prompts as the decoder's query points: the output rectangle stretched
// onto the exec size's inner area, each axis on its own.
#include <Imath/half.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ml/nerova/mllog.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/samcontext.h"

namespace ML::SAM {

template <class T>
void Context::loadQueryPointsToTensors_(const RenderState& state, const std::shared_ptr<TempState>& tmp) {
  // A box takes two slots, one per corner, so one box leaves room for 31 points under the limit of
  // 33.
  const size_t n = state.positivePoints.size() + state.negativePoints.size() + 2 * state.boundingBoxes.size();
  // This has to come before the first put, which writes at index i without a bounds check of its
  // own.
  if (n > size_t(kMaxQueryPoints))
    throw std::runtime_error(ML::Util::getFileLinePrefix("src/Plugin/Models/SAM/Context", __LINE__) +
                             "max number of total query points (positive+negative+bbox corners) is " +
                             std::to_string(kMaxQueryPoints) + " . " +
                             "(this could be modified if we need, but testing so far suggests diminishing "
                             "returns in result quality past this point)");
  // The buffers have the full 33 slots whatever n is, matching the shape of the tensors. Unused
  // slots stay zero; only valid tells them from a negative point, whose label is 0 too.
  std::vector<T> coords(2 * kMaxQueryPoints, T(0.0f)), labels(kMaxQueryPoints, T(0.0f)),
      valid(kMaxQueryPoints, T(0.0f));
  if (state.boundingBoxes.size() >= 2) g_log("It is recommended to only use a single bounding box!", Logger::Warning);

  const Image::Rect& r = state.outputRect;
  const float p = float(state.padding);
  // tileSize is (height, width), so second gives the width. Padding is taken off both sides.
  const float innerW = float(state.tileSize.second) - 2.0f * p, innerH = float(state.tileSize.first) - 2.0f * p;
  const float rw = float(r.x1 - r.x0), rh = float(r.y1 - r.y0);
  size_t i = 0;
  auto put = [&](float x, float y, float label) {
    // The half variant maps the prompt as the host would store it in half.
    const float hx = float(T(x)), hy = float(T(y));
    // With a rectangle from x 100 to 300, an inner width of 960 and a padding of 32, x = 150
    // becomes 50 / 200 * 960 + 32 = 272.
    coords[2 * i] = T((hx - float(r.x0)) / rw * innerW + p);
    coords[2 * i + 1] = T((hy - float(r.y0)) / rh * innerH + p);
    labels[i] = T(label);
    valid[i] = T(1.0f);
    ++i;
  };
  // Boxes fill the first slots, and the labels tell the corners apart: 2 for (x0, y0), 3 for (x1,
  // y1).
  for (const Image::RectF& b : state.boundingBoxes) {
    put(b.x0, b.y0, 2.0f);
    put(b.x1, b.y1, 3.0f);
  }
  // Points follow the boxes, with label 1 for positive and 0 for negative.
  for (const Point& q : state.positivePoints) put(q.first, q.second, 1.0f);
  for (const Point& q : state.negativePoints) put(q.first, q.second, 0.0f);
  tmp->t_point_coords->set(coords.data());
  tmp->t_point_labels->set(labels.data());
  tmp->t_point_valid->set(valid.data());
}

template void Context::loadQueryPointsToTensors_<Imath::half>(const RenderState&, const std::shared_ptr<TempState>&);
template void Context::loadQueryPointsToTensors_<float>(const RenderState&, const std::shared_ptr<TempState>&);

void Context::loadQueryPointsToTensors(const RenderState& state, const std::shared_ptr<TempState>& tmp) {
  if (dataType == DataType::F32) loadQueryPointsToTensors_<float>(state, tmp);
  else if (dataType == DataType::F16) loadQueryPointsToTensors_<Imath::half>(state, tmp);
}

}  // namespace ML::SAM
