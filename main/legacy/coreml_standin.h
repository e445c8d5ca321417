// Stand-in for the Core ML layer the older build evaluates its networks
// with, until that layer exists on Linux: the same shape of interface
// (models compiled from a file and loaded, multi-arrays, feature values,
// a dictionary feature provider, errors with a code and a description),
// running the only network it knows, one float32 convolution followed by a
// ReLU. Its model file is text:
//   qmconv <input name> <kernel size> <input channels> <output channels>
//   then kernel x kernel x in x out weights (output fastest) and out biases.
// Inputs and outputs are laid out batch, channel, row, column. The output
// feature is "Identity" (another output name serves tests of a network
// that lacks it).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace coreml_standin {

enum ErrorCode : int {
  kMLErrorGeneric = 0,
  kMLErrorFeatureType = 1,
  kMLErrorIO = 3,
  kMLErrorModelDecoding = 5,
  kMLErrorPrediction = 6,
};

struct NSError {
  int code = 0;
  std::string localizedDescription;
};

struct MLMultiArray {
  std::vector<int64_t> shape;
  std::vector<float> data;
  float* dataPointer() { return data.data(); }
};

enum MLFeatureType { MLFeatureTypeInvalid = 0, MLFeatureTypeMultiArray = 5 };

struct MLFeatureValue {
  MLFeatureType type = MLFeatureTypeInvalid;
  std::shared_ptr<MLMultiArray> multiArrayValue;
  static std::shared_ptr<MLFeatureValue> featureValueWithMultiArray(std::shared_ptr<MLMultiArray> array);
};

using FeatureDictionary = std::map<std::string, std::shared_ptr<MLFeatureValue>>;

struct MLDictionaryFeatureProvider {
  // False with *error set when a value is missing.
  bool initWithDictionary(const FeatureDictionary& dictionary, NSError* error);
  std::shared_ptr<MLFeatureValue> featureValueForName(const std::string& name) const;
  FeatureDictionary features;
};

class MLModel {
 public:
  // Checks the model file and gives the path of its compiled form (the
  // stand-in's is the file itself); "" with *error when it cannot be read.
  static std::string compileModelAtURL(const std::string& path, NSError* error);
  static std::shared_ptr<MLModel> modelWithContentsOfURL(const std::string& compiled, NSError* error);
  // Null with *error when the input is missing or of the wrong shape.
  std::shared_ptr<MLDictionaryFeatureProvider> predictionFromFeatures(const MLDictionaryFeatureProvider& input,
                                                                      NSError* error) const;

  std::string inputName;
  std::string outputName = "Identity";
  int kernel = 1, inChannels = 1, outChannels = 1;
  std::vector<float> weights, biases;
};

}  // namespace coreml_standin
