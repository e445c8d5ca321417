/*
 * Reads a one-convolution network from a text file and runs it on arrays held in a feature
 * dictionary. Compiling and loading share one parser: compiling checks the file and returns its
 * path, loading keeps the parsed model. A prediction finds its input by the name given in the
 * file, checks the shape, computes the output and stores it under the output name. Failures come
 * back as null, false or an empty string, with the error filled in if the caller passed one;
 * success leaves the error untouched.
 */
#include "legacy/coreml_standin.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace coreml_standin {
namespace {

// Bounds the file may not pass: a tiny network is all the stand-in runs.
constexpr int kMaxKernel = 15, kMaxChannels = 64;
// This is 67,108,864 elements, or 256 MiB of floats.
constexpr int64_t kMaxElements = int64_t{1} << 26;

// The error pointer may be null; the return value alone then tells of the failure.
std::shared_ptr<MLModel> Parse(const std::string& path, NSError* error) {
  auto fail = [&](int code, const std::string& text) {
    if (error) *error = NSError{code, text};
    return std::shared_ptr<MLModel>();
  };
  std::ifstream in(path);
  if (!in) return fail(kMLErrorIO, "The file \"" + path + "\" couldn't be opened because there is no such file.");
  auto m = std::make_shared<MLModel>();
  std::string magic;
  if (!(in >> magic >> m->inputName >> m->kernel >> m->inChannels >> m->outChannels) || magic != "qmconv")
    return fail(kMLErrorModelDecoding, "unable to parse the model specification");
  if (m->kernel < 1 || m->kernel > kMaxKernel || m->kernel % 2 == 0 || m->inChannels < 1 ||
      m->inChannels > kMaxChannels || m->outChannels < 1 || m->outChannels > kMaxChannels)
    return fail(kMLErrorModelDecoding, "the convolution's sizes are out of range");
  // The sizes are checked before this allocation, so a file can ask for at most 15 x 15 x 64 x 64
  // = 921,600 weights.
  m->weights.resize(static_cast<size_t>(m->kernel) * m->kernel * m->inChannels * m->outChannels);
  m->biases.resize(static_cast<size_t>(m->outChannels));
  for (float& w : m->weights)
    if (!(in >> w) || !std::isfinite(w)) return fail(kMLErrorModelDecoding, "the weights are incomplete");
  for (float& b : m->biases)
    if (!(in >> b) || !std::isfinite(b)) return fail(kMLErrorModelDecoding, "the biases are incomplete");
  return m;
}

}  // namespace

std::shared_ptr<MLFeatureValue> MLFeatureValue::featureValueWithMultiArray(std::shared_ptr<MLMultiArray> array) {
  auto v = std::make_shared<MLFeatureValue>();
  v->type = MLFeatureTypeMultiArray;
  v->multiArrayValue = std::move(array);
  return v;
}

bool MLDictionaryFeatureProvider::initWithDictionary(const FeatureDictionary& dictionary, NSError* error) {
  // All values are checked before features is assigned, so a failed call leaves the earlier
  // dictionary in place. The arrays are shared with the caller, not copied.
  for (const auto& [name, value] : dictionary)
    if (!value) {
      if (error) *error = NSError{kMLErrorFeatureType, "no value for the feature " + name};
      return false;
    }
  features = dictionary;
  return true;
}

std::shared_ptr<MLFeatureValue> MLDictionaryFeatureProvider::featureValueForName(const std::string& name) const {
  const auto it = features.find(name);
  return it == features.end() ? nullptr : it->second;
}

std::string MLModel::compileModelAtURL(const std::string& path, NSError* error) {
  return Parse(path, error) ? path : std::string();
}

std::shared_ptr<MLModel> MLModel::modelWithContentsOfURL(const std::string& compiled, NSError* error) {
  return Parse(compiled, error);
}

std::shared_ptr<MLDictionaryFeatureProvider> MLModel::predictionFromFeatures(const MLDictionaryFeatureProvider& input,
                                                                             NSError* error) const {
  auto fail = [&](const std::string& text) {
    if (error) *error = NSError{kMLErrorPrediction, text};
    return std::shared_ptr<MLDictionaryFeatureProvider>();
  };
  const auto value = input.featureValueForName(inputName);
  if (!value || value->type != MLFeatureTypeMultiArray || !value->multiArrayValue)
    return fail("the input feature " + inputName + " is missing");
  const MLMultiArray& x = *value->multiArrayValue;
  // The number of dimensions is tested first, because the lines below index the shape up to 3.
  if (x.shape.size() != 4 || x.shape[1] != inChannels) return fail("the input is not batch x channels x rows x columns");
  const int64_t n = x.shape[0], h = x.shape[2], w = x.shape[3];
  // There is no padding, so each side shrinks by kernel - 1: 5 rows under a kernel of 3 give 3.
  const int64_t oh = h - kernel + 1, ow = w - kernel + 1;
  int64_t elements = 1;
  for (int64_t d : {n, static_cast<int64_t>(inChannels), h, w}) {
    // Dividing the limit instead of multiplying keeps the product from overflowing, and testing d
    // < 1 first rules out a division by zero.
    if (d < 1 || d > kMaxElements || elements > kMaxElements / d) return fail("the input is too large");
    elements *= d;
  }
  if (oh < 1 || ow < 1 || static_cast<int64_t>(x.data.size()) != elements)
    return fail("the input's size does not fit the network");
  auto y = std::make_shared<MLMultiArray>();
  y->shape = {n, outChannels, oh, ow};
  y->data.assign(static_cast<size_t>(n * outChannels * oh * ow), 0.0f);
  for (int64_t b = 0; b < n; ++b)
    for (int o = 0; o < outChannels; ++o)
      for (int64_t r = 0; r < oh; ++r)
        for (int64_t c = 0; c < ow; ++c) {
          // Weights are indexed by kernel row, kernel column, input and output, the last running
          // fastest. With kernel 3, 2 inputs and 4 outputs, row 1, column 0, input 1, output 2 is
          // ((1 * 3 + 0) * 2 + 1) * 4 + 2 = 30. The kernel is not flipped.
          float sum = biases[o];
          for (int i = 0; i < inChannels; ++i)
            for (int kr = 0; kr < kernel; ++kr)
              for (int kc = 0; kc < kernel; ++kc)
                sum += weights[((static_cast<size_t>(kr) * kernel + kc) * inChannels + i) * outChannels + o] *
                       x.data[static_cast<size_t>(((b * inChannels + i) * h + r + kr) * w + c + kc)];
          // A sum that is not a number also becomes 0, since the comparison is then false.
          y->data[static_cast<size_t>(((b * outChannels + o) * oh + r) * ow + c)] = sum > 0 ? sum : 0;
        }
  auto out = std::make_shared<MLDictionaryFeatureProvider>();
  out->features[outputName] = MLFeatureValue::featureValueWithMultiArray(y);
  return out;
}

}  // namespace coreml_standin
