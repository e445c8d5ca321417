// The back end's custom layers as a model file drives them: a class, the
// count and shapes of its inputs and its parameters (JSON, from the file)
// are the input: byte 0 the class, byte 1 the count (1 to 3), bytes 2 to 13
// the shapes, the rest the parameters, read as the graph reader reads them. A layer is made or refused; when its shape query answers, it
// is evaluated in float on arrays of those shapes whose values include ones that are not finite;
// nothing may read or write outside them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ml/nerova/mljson.h"
#include "ml/nerova_engine/layerclasses.h"

namespace {

struct Owned {
  std::vector<float> data;
  ML::Ptr<CoreML::MLMultiArray> array;
};

Owned Make(const CoreML::ShapeList& nchw, uint32_t seed) {
  Owned o;
  const size_t count = size_t(nchw[0]) * nchw[1] * nchw[2] * nchw[3];
  const float special[] = {0,
                           1,
                           -1,
                           0.5f,
                           2.75f,
                           -3.25f,
                           1e9f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
  o.data.resize(count);
  for (size_t i = 0; i < count; ++i) o.data[i] = special[(seed + i * 7) % std::size(special)];
  const int32_t c = nchw[1], h = nchw[2], w = nchw[3];
  o.array = ML::Ptr<CoreML::MLMultiArray>(CoreML::MLMultiArray::initWithDataPointer(
      o.data.data(), {1, nchw[0], c, h, w}, CoreML::MLMultiArrayDataTypeFloat32,
      {int32_t(count), c * h * w, h * w, w, 1}, nullptr));
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto classes = CoreML::builtInLayerClasses();
  if (size < 14) return 0;
  const std::string& className = classes[data[0] % classes.size()].first;
  std::vector<CoreML::ShapeList> shapes;
  for (size_t i = 0; i < size_t(1 + data[1] % 3); ++i)
    shapes.push_back(
        {data[2 + 4 * i] % 3, data[3 + 4 * i] % 20, data[4 + 4 * i] % 9, data[5 + 4 * i] % 9});
  nlohmann::json parameters;
  try {
    parameters = ML::Util::parseJson(data + 14, size - 14, nlohmann::json::input_format_t::json);
  } catch (const nlohmann::json::exception&) {
  }
  std::string why;
  auto layer = CoreML::makeCustomLayer(className, parameters, &why);
  if (!layer) return 0;
  const auto outputShapes = layer->outputShapesForInputShapes(shapes, &why);
  if (!outputShapes) return 0;
  int64_t total = 0;
  for (const CoreML::ShapeList& s : *outputShapes) {
    for (int32_t e : s)
      if (e < 0) __builtin_trap();
    total += int64_t(s[0]) * s[1] * s[2] * s[3];
  }
  if (total > (1 << 22)) return 0;  // the layer may answer large columns; nothing to learn there
  std::vector<Owned> owned;
  std::vector<CoreML::MLMultiArray*> in, out;
  for (size_t i = 0; i < shapes.size(); ++i)
    owned.push_back(Make(shapes[i], uint32_t(i) + data[0]));
  for (const CoreML::ShapeList& s : *outputShapes) owned.push_back(Make(s, 0));
  for (size_t i = 0; i < owned.size(); ++i)
    (i < shapes.size() ? in : out).push_back(owned[i].array.get());
  layer->evaluateOnCPUWithInputs(in, out, nullptr);
  return 0;
}
